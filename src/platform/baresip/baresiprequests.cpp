// The telephony requests on a baresip phone: each selects its call with
// callfind, sends its commands in one batch and settles when baresip's reply
// (or the event that proves it) arrives.
#include "baresip/baresipprovider.h"
#include "baresip/ctrlcommand.h"
#include "baresip/ctrltext.h"
#include "tapi/tapiconst.h"

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcBaresip)

using namespace tapi;

namespace baresip
{

namespace
{

// Builds the failure text from baresip's reply data. Example: what "hold" with empty data gives
// "baresip refused hold".
QString refusal(const QString &what, const CtrlResponse &r)
{
    const QString why = r.data.trimmed();
    return why.isEmpty() ? QStringLiteral("baresip refused %1").arg(what)
                         : QStringLiteral("baresip refused %1: %2").arg(what, why);
}

QString stateName(uint32_t state)
{
    // Prints the state as hexadecimal, so stateName(4) gives "0x4".
    return QStringLiteral("0x%1").arg(state, 0, 16);
}

} // namespace

// Every request is tracked first, so each path below can end it through complete and each has a
// deadline. An Open request completes at once if the link is already open, and fails if no valid
// port is set. Otherwise it takes over from any different opening still pending. While an opening
// is in progress, a repeated Open only replaces the request id and does not start another
// connection. Every other kind of request needs an open link.
void BaresipProvider::request(const ProviderRequest &req)
{
    track(req.requestId, req.call, nullptr);
    if (req.kind == RequestKind::Open) {
        if (m_link == LinkState::Open) {
            complete(req.requestId, {});
            return;
        }
        if (m_settings.port == 0) {
            complete(req.requestId, QStringLiteral("no valid Port= (baresip's ctrl_tcp port) for this line"));
            return;
        }
        // The earlier opening request fails so that only one request waits for the connection's
        // outcome.
        if (m_openRequest && m_openRequest != req.requestId)
            complete(m_openRequest, QStringLiteral("superseded by a new opening"));
        m_openRequest = req.requestId;
        if (m_link != LinkState::Opening) {
            m_link = LinkState::Opening;
            // A new opening forgets an earlier exit announcement and earlier losses, so they
            // cannot close the fresh link.
            m_stopping = false;
            m_losses.clear();
            m_conn->connectWithin(m_settings.host, m_settings.port, m_settings.connectTimeout);
        }
        return;
    }
    if (m_link != LinkState::Open) {
        complete(req.requestId, QStringLiteral("the line is not connected to baresip at %1").arg(where()));
        return;
    }
    if (req.kind == RequestKind::MakeCall) {
        makeCall(req);
        return;
    }
    // Every remaining kind of request acts on a call the table already knows.
    BaresipCall *call = m_table.find(req.call);
    if (!call) {
        complete(req.requestId, QStringLiteral("unknown call"));
        return;
    }
    switch (req.kind) {
    case RequestKind::Answer:
        answer(req, *call);
        break;
    case RequestKind::Drop:
        drop(req, *call);
        break;
    case RequestKind::Hold:
        holdOrResume(req, *call, true);
        break;
    case RequestKind::Unhold:
        holdOrResume(req, *call, false);
        break;
    case RequestKind::SwapHold:
        swapHold(req, *call);
        break;
    case RequestKind::Dial:
        dial(req, *call);
        break;
    case RequestKind::SetOwner: // Ringlet is baresip's only controller: it owns every call
    // Unknown kinds also complete as successful without sending anything.
    default:
        complete(req.requestId, {});
        break;
    }
}

void BaresipProvider::makeCall(const ProviderRequest &req)
{
    // A configured Account= takes precedence over the last AOR reported by baresip.
    const QString aor = m_settings.account.isEmpty() ? m_lastAor : m_settings.account;
    if (req.text.isEmpty()) {
        // a call that waits for its digits: the first Dial places it. Reports go
        // before replies, so that a call is complete when its request returns
        ProviderCallId pid = 0;
        const CallOutputs outs = m_table.openPending(aor, &pid);
        emitOutputs(outs);
        complete(req.requestId, {}, pid);
        return;
    }
    if (!isDialString(req.text)) {
        complete(req.requestId, QStringLiteral("not a destination baresip can dial: \"%1\"").arg(req.text));
        return;
    }
    ProviderCallId pid = 0;
    // The outputs of openPending are not emitted here; the call is reported through the outputs of
    // dialSent once baresip accepts the dial, and a refused dial forgets the call.
    m_table.openPending(aor, &pid);
    placeCall(req.requestId, pid, req.text, true);
}

// The batch is an optional uafind, then dial, then callstat. Example: with Account= set, uafind is
// reply 0, dial reply 1 and callstat reply 2; without it, dial is reply 0 and callstat reply 1.
void BaresipProvider::placeCall(
    int requestId, ProviderCallId pid, const QString &destination, bool isMakeCall)
{
    QList<CtrlCommand> cmds;
    if (!m_settings.account.isEmpty())
        cmds.append({ QStringLiteral("uafind"), m_settings.account });
    const int dialAt = static_cast<int>(cmds.size());
    cmds.append({ QStringLiteral("dial"), destination });
    // the new call is baresip's current call right after "dial": its id
    cmds.append({ QStringLiteral("callstat"), std::nullopt });
    // The table is told of the dial before sending, but its outputs are held back until the reply
    // confirms the dial.
    const CallOutputs dialling = m_table.dialSent(pid, destination);
    send(requestId, cmds, [this, requestId, pid, dialAt, isMakeCall, dialling](const QList<CtrlResponse> &r) {
        // With no uafind in the batch, the account counts as accepted.
        const bool accountOk = dialAt == 0 || r.at(0).ok;
        if (!accountOk || !r.at(dialAt).ok) {
            const QString error = accountOk
                ? refusal(QStringLiteral("the call"), r.at(dialAt))
                : refusal(QStringLiteral("the account ") + m_settings.account, r.at(0));
            // A failed MakeCall removes its new entry; a failed Dial puts the waiting call back to
            // waiting for digits.
            if (isMakeCall) {
                m_table.forget(pid);
            } else if (BaresipCall *c = m_table.find(pid)) {
                c->waitingForDigits = true; // still waiting for a number that works
                c->waitingForId = false;
            }
            complete(requestId, error);
            return;
        }
        const CallStat cs = parseCallStat(r.at(dialAt + 1).data);
        // The id is learnt only when callstat shows an outgoing call; otherwise the call keeps an
        // empty bid for now.
        if (cs.direction == QLatin1String("outgoing"))
            m_table.idLearnt(pid, cs.id);
        emitOutputs(dialling);
        // Only a MakeCall returns the new call's id with its completion.
        complete(requestId, {}, isMakeCall ? pid : 0);
    });
}

void BaresipProvider::answer(const ProviderRequest &req, BaresipCall &call)
{
    // Only a ringing (offered) call can be answered; any other state fails with its hexadecimal
    // state.
    if (call.snap.state != LINECALLSTATE_OFFERING) {
        complete(req.requestId,
            QStringLiteral("the call is not offered (state %1)").arg(stateName(call.snap.state)));
        return;
    }
    // baresip's accept holds the call that was current before: hold the
    // connected calls ourselves, last of all just before the new call is
    // selected, so that accept never tries to hold a call that still rings.
    QList<CtrlCommand> cmds;
    QList<ProviderCallId> held;
    for (const auto &c : m_table.calls()) {
        if (c->pid != call.pid && c->snap.state == LINECALLSTATE_CONNECTED && !c->bid.isEmpty()) {
            cmds.append({ QStringLiteral("callfind"), c->bid });
            cmds.append({ QStringLiteral("hold"), std::nullopt });
            // The count is raised for each hold this batch issues and lowered again in the reply
            // handler if that hold fails.
            ++c->expectedSdpAnswers;
            held.append(c->pid);
        }
    }
    cmds.append({ QStringLiteral("callfind"), call.bid });
    cmds.append({ QStringLiteral("accept"), std::nullopt });
    call.answering = true;
    const int id = req.requestId;
    const ProviderCallId pid = call.pid;
    // Checked after every event. The request ends with an error if the call has left the table,
    // and ends successfully once the call is connected. Any other state keeps it waiting, up to
    // the deadline.
    m_pending[id].settled = [this, id, pid] {
        BaresipCall *c = m_table.find(pid);
        if (!c) {
            complete(id, QStringLiteral("the call ended before it was answered"));
            return true;
        }
        if (c->snap.state != LINECALLSTATE_CONNECTED)
            return false;
        c->answering = false;
        if (c->resumeWhenAnswered) {
            // an earlier accept of another call left this one marked held
            c->resumeWhenAnswered = false;
            ++c->expectedSdpAnswers; // the resume's answer is no hold at the phone
            // This undoes the increment above when the resume is not sent, the call is not found
            // or baresip refuses it.
            const auto unexpect = [this, pid] {
                if (BaresipCall *o = m_table.find(pid))
                    o->expectedSdpAnswers = qMax(0, o->expectedSdpAnswers - 1);
            };
            if (!m_conn->sendBatch(
                    { { QStringLiteral("callfind"), c->bid }, { QStringLiteral("resume"), std::nullopt } },
                    [unexpect](const QList<CtrlResponse> &r) {
                        if (!callFound(r.at(0)) || !r.at(1).ok)
                            unexpect();
                    }))
                unexpect();
        }
        complete(id, {});
        return true;
    };
    // For held call i, the callfind reply is at 2*i and the hold reply at 2*i+1; the answered
    // call's callfind follows them. Example: two held calls use replies 0 to 3, and the call's
    // callfind is reply 4. The accept reply itself is not checked, because success is proven by
    // the connecting event.
    const bool sent = send(id, cmds, [this, id, pid, held](const QList<CtrlResponse> &r) {
        for (int i = 0; i < held.size(); ++i) {
            if (callFound(r.at(2 * i)) && r.at(2 * i + 1).ok) {
                emitOutputs(m_table.setHeld(held.at(i), true));
            } else if (BaresipCall *o = m_table.find(held.at(i))) {
                o->expectedSdpAnswers = qMax(0, o->expectedSdpAnswers - 1);
            }
        }
        if (!callFound(r.at(2 * held.size()))) {
            if (BaresipCall *c = m_table.find(pid))
                c->answering = false;
            complete(id, QStringLiteral("baresip no longer has this call"));
            return;
        }
        // The connecting event may have arrived before this reply, so the settled check is run
        // again here.
        checkSettled();
        // With another call ringing, baresip's first accept tries to hold that
        // one, fails and answers nothing; a second accept goes through.
        QTimer::singleShot(500, this, [this, id, pid] {
            BaresipCall *c = m_table.find(pid);
            // The retry is skipped when the request has ended, the call is gone or it no longer
            // rings.
            if (!m_pending.contains(id) || !c || c->snap.state != LINECALLSTATE_OFFERING)
                return;
            bool otherRinging = false;
            for (const auto &o : m_table.calls()) {
                if (o->pid != pid && o->snap.state == LINECALLSTATE_OFFERING) {
                    // Each other ringing call is marked so that, when it is answered later, its
                    // own answer request resumes it.
                    o->resumeWhenAnswered = true;
                    otherRinging = true;
                }
            }
            if (otherRinging)
                m_conn->sendBatch(
                    { { QStringLiteral("callfind"), c->bid }, { QStringLiteral("accept"), std::nullopt } },
                    [](const QList<CtrlResponse> &) {});
        });
    });
    // send has already failed the request; only the answering mark has to be undone.
    if (!sent)
        call.answering = false;
}

void BaresipProvider::drop(const ProviderRequest &req, BaresipCall &call)
{
    const int id = req.requestId;
    const ProviderCallId pid = call.pid;
    // A call still waiting for digits, or one already disconnected or idle, is finished in the
    // table alone and the request succeeds at once.
    if (call.waitingForDigits || call.snap.state == LINECALLSTATE_DISCONNECTED
        || call.snap.state == LINECALLSTATE_IDLE) {
        // nothing at baresip's side (yet, or any more)
        const CallOutputs outs = m_table.finish(pid, LINEDISCONNECTMODE_NORMAL);
        emitOutputs(outs);
        complete(id, {});
        return;
    }
    // Without baresip's id the call cannot be selected with callfind.
    if (call.bid.isEmpty()) {
        complete(id, QStringLiteral("baresip has not reported this call yet"));
        return;
    }
    // The drop is over once an event has removed the call from the table.
    m_pending[id].settled = [this, id, pid] {
        if (m_table.find(pid))
            return false;
        complete(id, {});
        return true;
    };
    send(id, { { QStringLiteral("callfind"), call.bid }, { QStringLiteral("hangup"), std::nullopt } },
        [this, id, pid](const QList<CtrlResponse> &r) {
            // It fails only if callfind missed and the call is still in the table; if the call is
            // already gone, checkSettled below completes the request successfully.
            if (!callFound(r.at(0)) && m_table.find(pid)) {
                complete(id, QStringLiteral("baresip no longer has this call"));
                return;
            }
            checkSettled();
        });
}

void BaresipProvider::holdOrResume(const ProviderRequest &req, BaresipCall &call, bool hold)
{
    // Hold needs a connected call and unhold needs a held one, and both need baresip's id for
    // callfind.
    const uint32_t from = hold ? LINECALLSTATE_CONNECTED : LINECALLSTATE_ONHOLD;
    if (call.snap.state != from || call.bid.isEmpty()) {
        complete(req.requestId,
            QStringLiteral("%1 is not possible in state %2")
                .arg(hold ? QStringLiteral("hold") : QStringLiteral("unhold"), stateName(call.snap.state)));
        return;
    }
    const int id = req.requestId;
    const ProviderCallId pid = call.pid;
    // Raised before sending, and lowered again if the batch cannot be sent or baresip refuses it.
    ++call.expectedSdpAnswers;
    const QString command = hold ? QStringLiteral("hold") : QStringLiteral("resume");
    const bool sent = send(id, { { QStringLiteral("callfind"), call.bid }, { command, std::nullopt } },
        [this, id, pid, hold, command](const QList<CtrlResponse> &r) {
            BaresipCall *c = m_table.find(pid);
            if (!callFound(r.at(0)) || !r.at(1).ok) {
                if (c)
                    c->expectedSdpAnswers = qMax(0, c->expectedSdpAnswers - 1);
                complete(id,
                    callFound(r.at(0)) ? refusal(command, r.at(1))
                                       : QStringLiteral("baresip no longer has this call"));
                return;
            }
            // The table is updated from the accepted reply rather than waiting for an event.
            const CallOutputs outs = m_table.setHeld(pid, hold);
            emitOutputs(outs);
            complete(id, {});
        });
    if (!sent)
        --call.expectedSdpAnswers;
}

void BaresipProvider::swapHold(const ProviderRequest &req, BaresipCall &first)
{
    BaresipCall *second = m_table.find(req.otherCall);
    // Swap hold needs a second call that is known and different from the first.
    if (!second || second == &first) {
        complete(req.requestId, QStringLiteral("swap hold needs two calls"));
        return;
    }
    BaresipCall *active = &first;
    BaresipCall *held = second;
    // The two calls may come in either order; they are swapped so that active is the connected
    // one.
    if (active->snap.state == LINECALLSTATE_ONHOLD && held->snap.state == LINECALLSTATE_CONNECTED)
        std::swap(active, held);
    if (active->snap.state != LINECALLSTATE_CONNECTED || held->snap.state != LINECALLSTATE_ONHOLD) {
        complete(req.requestId, QStringLiteral("swap hold needs a connected call and a held call"));
        return;
    }
    const int id = req.requestId;
    const ProviderCallId a = active->pid;
    const ProviderCallId h = held->pid;
    ++active->expectedSdpAnswers;
    ++held->expectedSdpAnswers;
    // One batch with four replies: callfind and hold for the active call at 0 and 1, then callfind
    // and resume for the held call at 2 and 3.
    send(id,
        { { QStringLiteral("callfind"), active->bid }, { QStringLiteral("hold"), std::nullopt },
            { QStringLiteral("callfind"), held->bid }, { QStringLiteral("resume"), std::nullopt } },
        [this, id, a, h](const QList<CtrlResponse> &r) {
            CallOutputs outs;
            QString error;
            const bool holdOk = callFound(r.at(0)) && r.at(1).ok;
            const bool resumeOk = callFound(r.at(2)) && r.at(3).ok;
            // Each half is applied on its own, so a partial swap shows in the table. Example: if
            // the hold works but the resume is refused, both calls end up held and the error names
            // the resume.
            auto settle = [this, &outs](ProviderCallId pid, bool ok, bool hold) {
                if (ok) {
                    const CallOutputs o = m_table.setHeld(pid, hold);
                    outs.insert(outs.end(), o.begin(), o.end());
                } else if (BaresipCall *c = m_table.find(pid)) {
                    c->expectedSdpAnswers = qMax(0, c->expectedSdpAnswers - 1);
                }
            };
            settle(a, holdOk, true);
            settle(h, resumeOk, false);
            // When both halves fail, the hold's refusal is the one reported.
            if (!holdOk)
                error = refusal(QStringLiteral("hold"), r.at(1));
            else if (!resumeOk)
                error = refusal(QStringLiteral("resume"), r.at(3));
            emitOutputs(outs);
            complete(id, error);
        });
}

void BaresipProvider::dial(const ProviderRequest &req, BaresipCall &call)
{
    const int id = req.requestId;
    if (req.text.isEmpty()) {
        complete(id, {}); // nothing to dial
        return;
    }
    // For a call still waiting for digits, the text is the destination and the first Dial places
    // the call; for other calls, the text is sent as DTMF digits.
    if (call.waitingForDigits) {
        if (!isDialString(req.text)) {
            complete(id, QStringLiteral("not a destination baresip can dial: \"%1\"").arg(req.text));
            return;
        }
        placeCall(id, call.pid, req.text, false);
        return;
    }
    if (!isDtmfString(req.text)) {
        complete(id, QStringLiteral("baresip sends only the digits 0-9, *, # and A-D: \"%1\"").arg(req.text));
        return;
    }
    const uint32_t s = call.snap.state;
    // Digits can be sent only in these states, and only once baresip's id is known.
    const bool live = s == LINECALLSTATE_DIALING || s == LINECALLSTATE_RINGBACK
        || s == LINECALLSTATE_PROCEEDING || s == LINECALLSTATE_CONNECTED;
    if (!live || call.bid.isEmpty()) {
        complete(id, QStringLiteral("digits cannot be sent in state %1").arg(stateName(s)));
        return;
    }
    // The sndcode reply decides the outcome; a call that callfind no longer finds fails the
    // request.
    send(id, { { QStringLiteral("callfind"), call.bid }, { QStringLiteral("sndcode"), req.text } },
        [this, id](const QList<CtrlResponse> &r) {
            if (!callFound(r.at(0)))
                complete(id, QStringLiteral("baresip no longer has this call"));
            else
                complete(id, r.at(1).ok ? QString() : refusal(QStringLiteral("the digits"), r.at(1)));
        });
}

} // namespace baresip
