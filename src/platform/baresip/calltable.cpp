/*
 * Keeps the table of one baresip phone's calls and turns control-port events, callstat details and
 * command outcomes into TAPI call states, features and reports. Every entry point returns a list
 * of outputs (reports, info reports, Gone, requests for callstat), and the caller must send them
 * in order; the table does no I/O itself. Each call is known by two keys: the provider id that
 * create hands out, and baresip's id, which may come later (waitingForId) or be taken from the
 * first outgoing event. A call's features depend on the states of the other calls, so every state
 * change goes through setState, which also re-reports any other call whose features changed.
 */
#include "baresip/calltable.h"

#include "baresip/ctrltext.h"
#include "tapi/tapiconst.h"

#include <QRegularExpression>

using namespace tapi;

namespace baresip
{

// A leading three-digit SIP status (1xx to 6xx, then a space or the end) takes priority. For
// example, "486 Busy Here" captures 486 and gives BUSY, while "500 Server Error" matches but is
// not in the switch, so it gives UNKNOWN. The lower-cased text is compared only when there is no
// status.
uint32_t disconnectModeForReason(const QString &reason)
{
    // Static, so the pattern is compiled once and reused on every call.
    static const QRegularExpression sipCode(QStringLiteral("^\\s*([1-6][0-9][0-9])(\\s|$)"));
    const QRegularExpressionMatch m = sipCode.match(reason);
    if (m.hasMatch()) {
        switch (m.captured(1).toInt()) {
        case 486:
        case 600:
            return LINEDISCONNECTMODE_BUSY;
        case 404:
        case 484:
        case 604:
            return LINEDISCONNECTMODE_BADADDRESS;
        case 480:
            return LINEDISCONNECTMODE_NOANSWER;
        case 408:
            return LINEDISCONNECTMODE_UNREACHABLE;
        case 603:
            return LINEDISCONNECTMODE_REJECT;
        default:
            return LINEDISCONNECTMODE_UNKNOWN;
        }
    }
    // Trimming first means that a reason made only of spaces also counts as empty.
    const QString r = reason.trimmed().toLower();
    if (r.isEmpty() || r.startsWith(QLatin1String("connection reset")))
        return LINEDISCONNECTMODE_NORMAL; // ended by one of the two parties
    if (r == QLatin1String("local timeout"))
        return LINEDISCONNECTMODE_NOANSWER; // nobody answered here before the ring time-out
    if (r == QLatin1String("connection timed out"))
        return LINEDISCONNECTMODE_UNREACHABLE; // the far end never answered the INVITE
    return LINEDISCONNECTMODE_UNKNOWN;
}

// Each state maps to a fixed set of features. The two flags only add SWAPHOLD, which needs a call
// in the opposite state: a connected call can swap only with a held one, and a held call only with
// a connected one. States not listed, such as idle, get no features.
uint32_t featuresForState(uint32_t state, bool otherCallConnected, bool otherCallHeld)
{
    switch (state) {
    case LINECALLSTATE_OFFERING:
        return LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP;
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
    case LINECALLSTATE_RINGBACK:
    case LINECALLSTATE_PROCEEDING:
        // digits sent before the answer are queued by baresip and played after it
        return LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP;
    case LINECALLSTATE_CONNECTED:
        return LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP | LINECALLFEATURE_HOLD
            | (otherCallHeld ? LINECALLFEATURE_SWAPHOLD : 0);
    case LINECALLSTATE_ONHOLD:
        return LINECALLFEATURE_DROP | LINECALLFEATURE_UNHOLD
            | (otherCallConnected ? LINECALLFEATURE_SWAPHOLD : 0);
    case LINECALLSTATE_DISCONNECTED:
        return LINECALLFEATURE_DROP;
    default:
        return 0;
    }
}

// Linear search by provider id. It returns null once finish has erased the call.
BaresipCall *CallTable::find(ProviderCallId pid)
{
    for (auto &c : m_calls) {
        if (c->pid == pid)
            return c.get();
    }
    return nullptr;
}

BaresipCall *CallTable::findByBid(const QString &bid)
{
    // Several calls can have an empty baresip id at once, meaning not known yet, so an empty id
    // must never match.
    if (bid.isEmpty())
        return nullptr;
    for (auto &c : m_calls) {
        if (c->bid == bid)
            return c.get();
    }
    return nullptr;
}

// Provider ids come from a counter that starts at 1, and clear() does not reset it, so 0 never
// names a call. The user part of the account fills the local side: the caller number for outbound
// calls and the called number for inbound ones. The returned reference stays valid after later
// push_backs, because each call lives in its own heap object.
BaresipCall &CallTable::create(uint32_t origin, const QString &accountAor)
{
    auto call = std::make_unique<BaresipCall>();
    call->pid = m_nextId++;
    call->snap.id = call->pid;
    call->snap.origin = origin;
    call->snap.mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    call->snap.addressName = accountAor;
    if (origin & LINECALLORIGIN_OUTBOUND)
        call->snap.callerNumber = uriUser(accountAor);
    else
        call->snap.calledNumber = uriUser(accountAor); // one account per SDA
    m_calls.push_back(std::move(call));
    return *m_calls.back();
}

// Checks every other call for one that is connected or held. The call itself is skipped by
// address, so its own state cannot turn on SWAPHOLD. For example, this call CONNECTED and another
// ONHOLD gives DIAL|DROP|HOLD|SWAPHOLD.
uint32_t CallTable::features(const BaresipCall &call) const
{
    bool otherConnected = false;
    bool otherHeld = false;
    for (const auto &c : m_calls) {
        if (c.get() == &call)
            continue;
        otherConnected |= c->snap.state == LINECALLSTATE_CONNECTED;
        otherHeld |= c->snap.state == LINECALLSTATE_ONHOLD;
    }
    return featuresForState(call.snap.state, otherConnected, otherHeld);
}

// Records the state and returns this call's report, followed by reports for the other calls whose
// features changed. While firstReportHeld is set, nothing at all is returned, not even for the
// other calls; callStatReceived clears the flag and calls this again.
CallOutputs CallTable::setState(BaresipCall &call, uint32_t state, uint32_t mode, uint32_t extraFeatures)
{
    CallOutputs out;
    call.snap.state = state;
    call.snap.stateMode = mode;
    // extraFeatures appear only in the first report of this change.
    call.snap.features = features(call) | extraFeatures;
    if (call.firstReportHeld)
        return out; // reported with the details from callstat
    out.push_back({ CallOutput::Kind::Report, call.snap, call.pid });
    if (extraFeatures) {
        // a one-off feature (pickup at the phone): the next report no longer has it
        call.snap.features = features(call);
        out.push_back({ CallOutput::Kind::Report, call.snap, call.pid });
    }
    // Another call's SWAPHOLD can change when this call becomes connected or held, or leaves
    // either state.
    const CallOutputs others = refreshOthers(call.pid);
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

// Skips the changed call, calls whose first report still waits for callstat, and calls that never
// got a state (0). A remaining call is reported only when its features differ, so an unchanged
// table yields nothing. finish passes 0, which matches no call.
CallOutputs CallTable::refreshOthers(ProviderCallId changed)
{
    CallOutputs out;
    for (auto &c : m_calls) {
        if (c->pid == changed || c->firstReportHeld || c->snap.state == 0)
            continue;
        const uint32_t f = features(*c);
        if (f != c->snap.features) {
            c->snap.features = f;
            out.push_back({ CallOutput::Kind::Report, c->snap, c->pid });
        }
    }
    return out;
}

// Outbound calls keep what was dialled: the called number and name are filled only while empty.
// Inbound calls take any non-empty peer details, so later events can update them.
void CallTable::applyPeer(BaresipCall &call, const CtrlEvent &event)
{
    if (call.snap.origin & LINECALLORIGIN_OUTBOUND) {
        if (!event.peerUri.isEmpty() && call.snap.calledNumber.isEmpty())
            call.snap.calledNumber = uriUser(event.peerUri);
        if (call.snap.calledName.isEmpty())
            call.snap.calledName = event.peerDisplayName;
    } else {
        if (!event.peerUri.isEmpty())
            call.snap.callerNumber = uriUser(event.peerUri);
        if (!event.peerDisplayName.isEmpty())
            call.snap.callerName = event.peerDisplayName;
    }
}

// First looks up the call by baresip id. If that fails, an outgoing event is bound to the first
// call waiting for its id; otherwise a new call is created, unless the event is CALL_CLOSED. The
// event type then selects a target state. Repeating the current state without extra features
// produces no report.
CallOutputs CallTable::onEvent(const CtrlEvent &event)
{
    const QString &t = event.type;
    // Only these five types may create or bind a call; any other event for an unknown id is
    // dropped at 180.
    const bool callEvent = t == QLatin1String("CALL_INCOMING") || t == QLatin1String("CALL_RINGING")
        || t == QLatin1String("CALL_PROGRESS") || t == QLatin1String("CALL_ESTABLISHED")
        || t == QLatin1String("CALL_CLOSED");
    if (event.id.isEmpty())
        return {}; // e.g. the first CALL_LOCAL_SDP of an outgoing call

    CallOutputs out;
    BaresipCall *call = findByBid(event.id);
    if (!call && !callEvent)
        return {};
    // Waiting calls are checked in arrival order, and the first one takes the id.
    if (!call && event.direction == QLatin1String("outgoing")) {
        // the first event of a call we dialled, before callstat told its id
        for (auto &c : m_calls) {
            if (c->waitingForId) {
                call = c.get();
                call->bid = event.id;
                call->waitingForId = false;
                break;
            }
        }
    }
    if (!call) {
        if (t == QLatin1String("CALL_CLOSED"))
            return {}; // never seen, nothing to end
        const bool outgoing = event.direction == QLatin1String("outgoing");
        call = &create(outgoing ? LINECALLORIGIN_OUTBOUND : LINECALLORIGIN_INBOUND, event.accountAor);
        call->bid = event.id;
        applyPeer(*call, event);
        if (t == QLatin1String("CALL_INCOMING")) {
            // the dialled number (To) is only in callstat: report once it is known
            call->firstReportHeld = true;
            // Asks the provider to query callstat for this pid. The answer comes back through
            // callStatReceived.
            out.push_back({ CallOutput::Kind::NeedCallStat, {}, call->pid });
        }
    } else {
        applyPeer(*call, event);
    }

    if (call->firstReportHeld && t != QLatin1String("CALL_INCOMING")) {
        // callstat has not answered yet: show the call as it is before this change
        call->firstReportHeld = false;
        out.push_back({ CallOutput::Kind::Report, call->snap, call->pid });
    }

    // A state of 0 means the event changes no state, and the function returns at 247.
    uint32_t state = 0;
    uint32_t extra = 0;
    if (t == QLatin1String("CALL_INCOMING")) {
        state = LINECALLSTATE_OFFERING;
    } else if (t == QLatin1String("CALL_RINGING")) {
        state = LINECALLSTATE_RINGBACK;
    } else if (t == QLatin1String("CALL_PROGRESS")) {
        state = LINECALLSTATE_PROCEEDING;
    } else if (t == QLatin1String("CALL_ESTABLISHED")) {
        state = LINECALLSTATE_CONNECTED;
        // answered at the phone itself (or by baresip's auto answer): the
        // report says it could be answered, what the pickup rule looks for, once
        const bool inbound = !(call->snap.origin & LINECALLORIGIN_OUTBOUND);
        // For example, an inbound call in OFFERING that becomes established while answering is
        // unset gets CONNECTED plus ANSWER for one report. If our own Answer request is under way,
        // no extra feature is added.
        if (inbound && !call->answering
            && (call->snap.state == LINECALLSTATE_OFFERING || call->snap.state == 0))
            extra = LINECALLFEATURE_ANSWER;
    } else if (t == QLatin1String("CALL_CLOSED")) {
        // Returns straight away: finish erases the call, so the pointer must not be used after
        // this.
        const CallOutputs fin = finish(call->pid, disconnectModeForReason(event.param));
        out.insert(out.end(), fin.begin(), fin.end());
        return out;
    } else if (t == QLatin1String("CALL_REMOTE_SDP") && event.param == QLatin1String("answer")) {
        // An answer to an offer of this phone that no request of ours made:
        // the phone held or resumed the call by itself. It resumes the held
        // call when the active one ends, and holds the active call when
        // another one is answered there (or with its own hold and resume keys).
        if (call->expectedSdpAnswers > 0)
            --call->expectedSdpAnswers; // confirms our own hold / resume
        else if (call->snap.state == LINECALLSTATE_ONHOLD)
            state = LINECALLSTATE_CONNECTED;
        else if (call->snap.state == LINECALLSTATE_CONNECTED)
            state = LINECALLSTATE_ONHOLD;
    }
    if (state == 0)
        return out;
    // Duplicate events, such as a second CALL_RINGING, end here without output.
    if (state == call->snap.state && !extra)
        return out;
    const CallOutputs rep = setState(*call, state, 0, extra);
    out.insert(out.end(), rep.begin(), rep.end());
    return out;
}

// Creates an outbound call at dial tone with no destination yet. The call's pid is written through
// the pointer, which must not be null, so the caller can address the call in later requests.
CallOutputs CallTable::openPending(const QString &accountAor, ProviderCallId *pid)
{
    BaresipCall &call = create(LINECALLORIGIN_OUTBOUND, accountAor);
    call.waitingForDigits = true;
    *pid = call.pid;
    return setState(call, LINECALLSTATE_DIALTONE);
}

// Records what was dialled. If baresip's id is still unknown, the call waits for it, so that
// either the first outgoing event or idLearnt can bind it. Only a call at dial tone, or with no
// state, moves to DIALING; a call in a later state keeps it.
CallOutputs CallTable::dialSent(ProviderCallId pid, const QString &destination)
{
    BaresipCall *call = find(pid);
    if (!call)
        return {};
    call->waitingForDigits = false;
    call->destination = destination;
    if (call->bid.isEmpty())
        call->waitingForId = true;
    // Uses the URI's user part when uriUser yields one, and otherwise the destination as given,
    // such as a plain number.
    call->snap.calledNumber = uriUser(destination).isEmpty() ? destination : uriUser(destination);
    if (call->snap.state == LINECALLSTATE_DIALTONE || call->snap.state == 0)
        return setState(*call, LINECALLSTATE_DIALING);
    return {};
}

// Drops the call silently, with no DISCONNECTED, IDLE or Gone report, unlike finish.
void CallTable::forget(ProviderCallId pid)
{
    std::erase_if(m_calls, [pid](const auto &c) { return c->pid == pid; });
}

// Binds baresip's id learnt from a reply. Nothing happens if the call is gone, the id is empty, or
// an event has already bound the call. No output is returned in any case.
CallOutputs CallTable::idLearnt(ProviderCallId pid, const QString &bid)
{
    BaresipCall *call = find(pid);
    if (!call || bid.isEmpty() || !call->waitingForId)
        return {};
    if (findByBid(bid))
        return {}; // a call we already know: callstat did not show the new one
    call->bid = bid;
    call->waitingForId = false;
    return {};
}

// Takes the dialled number from the local URI, and the caller name if it is still empty. If the
// first report has already gone out, only an InfoReport with the new details is returned.
// Otherwise the first report that was held back is sent now, with the current state and mode.
CallOutputs CallTable::callStatReceived(ProviderCallId pid, const QString &localUri, const QString &peerName)
{
    BaresipCall *call = find(pid);
    if (!call)
        return {};
    const QString sda = uriUser(localUri);
    if (!sda.isEmpty())
        call->snap.calledNumber = sda;
    if (call->snap.callerName.isEmpty())
        call->snap.callerName = peerName;
    if (!call->firstReportHeld)
        return { { CallOutput::Kind::InfoReport, call->snap, call->pid } };
    // Must be cleared before setState, which returns nothing while the flag is set.
    call->firstReportHeld = false;
    return setState(*call, call->snap.state, call->snap.stateMode);
}

// Rebuilds a call that baresip already had. An empty or already known id yields nothing, so
// adopting the same call twice has no effect. A state string not listed leaves
// LINECALLSTATE_UNKNOWN.
CallOutputs CallTable::adopt(const QString &bid, const QString &direction, const QString &state, bool onHold,
    const QString &localUri, const QString &peerUri, const QString &peerName)
{
    if (bid.isEmpty() || findByBid(bid))
        return {};
    const bool outgoing = direction == QLatin1String("outgoing");
    BaresipCall &call = create(outgoing ? LINECALLORIGIN_OUTBOUND : LINECALLORIGIN_INBOUND, localUri);
    call.bid = bid;
    // applyPeer reads only the peer fields, so a scratch event is enough to carry them.
    CtrlEvent e;
    e.peerUri = peerUri;
    e.peerDisplayName = peerName;
    applyPeer(call, e);
    if (!outgoing && !uriUser(localUri).isEmpty())
        call.snap.calledNumber = uriUser(localUri);
    uint32_t s = LINECALLSTATE_UNKNOWN;
    if (state == QLatin1String("INCOMING"))
        s = LINECALLSTATE_OFFERING;
    else if (state == QLatin1String("OUTGOING"))
        s = LINECALLSTATE_DIALING;
    else if (state == QLatin1String("RINGING"))
        s = LINECALLSTATE_RINGBACK;
    else if (state == QLatin1String("EARLY"))
        s = LINECALLSTATE_PROCEEDING;
    else if (state == QLatin1String("ESTABLISHED"))
        s = onHold ? LINECALLSTATE_ONHOLD : LINECALLSTATE_CONNECTED;
    return setState(call, s);
}

// A hold or resume that baresip confirmed in its reply. There is no output if the call is already
// in that state.
CallOutputs CallTable::setHeld(ProviderCallId pid, bool held)
{
    BaresipCall *call = find(pid);
    if (!call)
        return {};
    const uint32_t s = held ? LINECALLSTATE_ONHOLD : LINECALLSTATE_CONNECTED;
    if (call->snap.state == s)
        return {};
    return setState(*call, s);
}

// Reports DISCONNECTED with the given mode, then IDLE with no features, then Gone, and then erases
// the call. firstReportHeld is cleared first, so the disconnect is reported even if callstat has
// not answered.
CallOutputs CallTable::finish(ProviderCallId pid, uint32_t disconnectMode)
{
    BaresipCall *call = find(pid);
    if (!call)
        return {};
    CallOutputs out;
    call->firstReportHeld = false;
    const CallOutputs disc = setState(*call, LINECALLSTATE_DISCONNECTED, disconnectMode);
    out.insert(out.end(), disc.begin(), disc.end());
    call->snap.state = LINECALLSTATE_IDLE;
    call->snap.features = 0;
    out.push_back({ CallOutput::Kind::Report, call->snap, pid });
    out.push_back({ CallOutput::Kind::Gone, {}, pid });
    std::erase_if(m_calls, [pid](const auto &c) { return c->pid == pid; });
    // With this call gone, other calls may lose SWAPHOLD. Passing 0 excludes no call.
    const CallOutputs others = refreshOthers(0);
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

} // namespace baresip
