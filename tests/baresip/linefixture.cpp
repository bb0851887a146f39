/*
 * Sets up a test line on a real baresip phone A with a far end B, records every report the line
 * raises, and answers questions about those reports. startPhones must run before makeLine so that
 * the registry's Port holds A's control port, and makeLine must run before open. incoming drives B
 * to dial A through far and waits for the line to offer the call. The callbacks append to
 * newCalls, states, disconnected and closedReasons in report order, and statesOf, reached and
 * modeAt read states.
 */
#include "linefixture.h"

#include "tapi/tapiconst.h"

namespace testing_baresip
{

bool LineFixture::startPhones(bool console)
{
    a = std::make_unique<BaresipPhone>();
    b = std::make_unique<BaresipPhone>();
    PhoneOptions oa;
    oa.console = console;
    PhoneOptions ob;
    ob.user = QStringLiteral("301");
    ob.displayName = QStringLiteral("Bob B");
    // The || short-circuits: if A fails to start, B is never started and far stays null.
    if (!a->start(oa) || !b->start(ob))
        return false;
    far = std::make_unique<FarEnd>();
    // far talks to B's control port, so commands sent through far act on B.
    return far->connectTo(b->ctrlPort());
}

bool LineFixture::startThird(BaresipPhone &phone, FarEnd &end)
{
    PhoneOptions oc;
    oc.user = QStringLiteral("401");
    oc.displayName = QStringLiteral("Carol C");
    return phone.start(oc) && end.connectTo(phone.ctrlPort());
}

void LineFixture::makeLine(const QString &extraSettings)
{
    // extraSettings lands after the last line of the [Bureau] section, so its keys join that
    // section. Port is 0 if startPhones has not created a.
    registry = tapi::DeviceRegistry::fromIniText(QStringLiteral("[Bureau]\nProvider=baresip\nName=Bureau\n"
                                                                "Host=127.0.0.1\nPort=%1\nReplyTimeout=5000\n"
                                                                "ReconnectWindow=1500\n%2")
                                                     .arg(a ? a->ctrlPort() : 0)
                                                     .arg(extraSettings)
                                                     .toUtf8());
    line = std::make_unique<tapi::TTapiLine>(nullptr, &registry);
    line->OnNewCall = [this](tapi::TTapiLine *, tapi::TTapiCall *c) { newCalls.append(c); };
    line->OnCallState = [this](tapi::TTapiLine *, tapi::TTapiCall *c, uint32_t s) {
        // Mode, features and caller number are copied at report time, so later reads of states
        // only compare the call pointer.
        states.append({ c, s, c->CallStateMode(), c->CallFeatures(), c->CallerID().Number });
    };
    line->OnDisconnected = [this](tapi::TTapiLine *, tapi::TTapiCall *c) { disconnected.append(c); };
    line->OnLineClosed = [this](tapi::TTapiLine *, const QString &reason) { closedReasons.append(reason); };
    line->setDeviceName(QStringLiteral("Bureau"));
}

bool LineFixture::open()
{
    line->setActive(true);
    return line->Active();
}

tapi::TTapiCall *LineFixture::incoming(FarEnd &from)
{
    // Counting first means a call that is already in newCalls is never taken for the new one.
    const qsizetype before = newCalls.size();
    const auto r = from.command(QStringLiteral("dial"), a->aor());
    if (!r || !r->ok)
        return nullptr;
    // Waits up to 5000 ms for a new, non-null entry that is offering; on timeout the result is
    // nullptr.
    if (!spinUntil(
            [&] {
                return newCalls.size() > before && newCalls.last()
                    && newCalls.last()->CallState() == tapi::LINECALLSTATE_OFFERING;
            },
            5000))
        return nullptr;
    return newCalls.last();
}

QList<uint32_t> LineFixture::statesOf(const tapi::TTapiCall *call) const
{
    QList<uint32_t> out;
    for (const StateSeen &s : states) {
        if (s.call == call)
            out.append(s.state);
    }
    return out;
}

bool LineFixture::reached(const tapi::TTapiCall *call, uint32_t state, int timeoutMs) const
{
    return spinUntil([&] { return statesOf(call).contains(state); }, timeoutMs);
}

uint32_t LineFixture::modeAt(const tapi::TTapiCall *call, uint32_t state) const
{
    // The last matching report wins, for example (c, OFFERING, 1) then (c, OFFERING, 4) gives 4;
    // with no match the result is 0.
    uint32_t mode = 0;
    for (const StateSeen &s : states) {
        if (s.call == call && s.state == state)
            mode = s.mode;
    }
    return mode;
}

} // namespace testing_baresip
