// A line open on one desk of an in-process simulated exchange, with every
// event it raises written down as a short text.
#pragma once

#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapi/deviceregistry.h"
#include "tapi/tapiline.h"

#include <QStringList>
#include <QThread>
#include <memory>

// Owns the exchange, the registry and the line together. The line is built on the registry's
// address, and members are destroyed in reverse order, so the line goes first and the registry and
// exchange outlive it.
struct LineFixture {
    sim::SimExchange exchange;
    tapi::DeviceRegistry registry;
    std::unique_ptr<tapi::TTapiLine> line;
    QStringList events;
    bool offGuiThread = false; // an event ran on another thread than the test's

    explicit LineFixture(bool open = true)
    {
        exchange.deskIdleDelay = 5000;
        // Desk A is given the address "201", which its calls report as their AddressName. Desk B
        // has none and is only the second device.
        sim::addSimulatedLine(registry, &exchange, QStringLiteral("Desk A"), QStringLiteral("201"));
        sim::addSimulatedLine(registry, &exchange, QStringLiteral("Desk B"));
        // The line has no parent object and resolves device names through this registry.
        line = std::make_unique<tapi::TTapiLine>(nullptr, &registry);
        // A request left without a reply raises after 3000 ms unless a test lowers this.
        line->Options.ReplyTimeout = 3000;
        // The handlers are installed before the line opens, so nothing the session raises escapes
        // the list.
        record();
        // Passing false leaves the line closed with no device chosen, for tests that select and
        // open it themselves.
        if (open) {
            line->setDeviceName(QStringLiteral("Desk A"));
            line->setActive(true);
        }
    }

    void note(const QString &text)
    {
        // The flag is sticky. Once any event has run away from the line's thread it stays true, so
        // one check at the end of a test covers every event.
        offGuiThread = offGuiThread || QThread::currentThread() != line->thread();
        events << text;
    }

    void record()
    {
        using namespace tapi;
        // Events are keyed by the provider's call id rather than the object, so texts such as
        // "state 1 OFFERING" match the ids that ring returns.
        auto id = [](TTapiCall *c) { return QString::number(c->providerId()); };
        line->OnNewCall = [=, this](TTapiLine *, TTapiCall *c) { note("new " + id(c)); };
        line->OnCallState = [=, this](TTapiLine *, TTapiCall *c, uint32_t s) {
            note("state " + id(c) + " " + callStateText(s));
        };
        line->OnCallInfo = [=, this](TTapiLine *, TTapiCall *c, uint32_t info) {
            note("info " + id(c) + " 0x" + QString::number(info, 16));
        };
        line->OnDisconnected = [=, this](TTapiLine *, TTapiCall *c) { note("disconnected " + id(c)); };
        line->OnIdle = [=, this](TTapiLine *, TTapiCall *c) { note("idle " + id(c)); };
        line->OnCallEnd = [=, this](TTapiLine *, TTapiCall *c) { note("end " + id(c)); };
        line->OnCallDeallocate = [=, this](TTapiLine *, TTapiCall *c) { note("deallocate " + id(c)); };
        line->OnLineClosed = [this](TTapiLine *, const QString &reason) { note("line closed: " + reason); };
    }

    // With these defaults most tests can ring without arguments. The returned id is the one call()
    // looks up.
    tapi::ProviderCallId ring(
        const QString &from = QStringLiteral("0611223344"), const QString &desk = QStringLiteral("Desk A"))
    {
        sim::IncomingCall in;
        in.callerNumber = from;
        in.callerName = QStringLiteral("Dupont Jean");
        in.calledNumber = QStringLiteral("0499000111");
        in.calledName = QStringLiteral("Accueil");
        return exchange.ring(desk, in);
    }

    // Linear search over the line's current calls. It returns nullptr before a call is announced
    // and after it is freed, which is why tests wait on it with QTRY_VERIFY.
    tapi::TTapiCall *call(tapi::ProviderCallId id) const
    {
        for (tapi::TTapiCall *c : line->Calls()) {
            if (c->providerId() == id)
                return c;
        }
        return nullptr;
    }

    // The requests the exchange received, as "lineAnswer call=1 -> ok".
    QStringList requests() const
    {
        QStringList out;
        for (const sim::SimRequestRecord &r : exchange.requestLog()) {
            QString s = r.toString();
            // The code keeps the text from the first '#' and then drops its first space-separated
            // word. For example, "Desk A  #7 lineAnswer call=1 -> ok" becomes "#7 lineAnswer
            // call=1 -> ok" and then "lineAnswer call=1 -> ok".
            out << s.mid(s.indexOf(QLatin1Char('#'))).section(QLatin1Char(' '), 1);
        }
        return out;
    }
};
