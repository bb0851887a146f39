// The line's events: provider reports turned into TAPI-ordered events, and
// the automatic release of idle calls and drop of disconnected calls.
#include "tapilineprivate.h"

#include <QTimer>

namespace tapi
{

namespace
{

// Compares stored snapshot a with new b. Example: only callerName differs gives CALLERID (0x8000);
// caller and origin both differ give 0x8100; nothing compared differs gives OTHER.
uint32_t changedInfo(const ProviderCallSnapshot &a, const ProviderCallSnapshot &b)
{
    uint32_t bits = 0;
    if (a.callerNumber != b.callerNumber || a.callerName != b.callerName)
        bits |= LINECALLINFOSTATE_CALLERID;
    if (a.calledNumber != b.calledNumber || a.calledName != b.calledName)
        bits |= LINECALLINFOSTATE_CALLEDID;
    if (a.origin != b.origin)
        bits |= LINECALLINFOSTATE_ORIGIN;
    if (a.mediaMode != b.mediaMode)
        bits |= LINECALLINFOSTATE_MEDIAMODE;
    return bits ? bits : LINECALLINFOSTATE_OTHER;
}

} // namespace

void TTapiLine::Private::onReport(const ProviderCallSnapshot &s, bool infoChanged)
{
    // Reports that arrive while the line is inactive are ignored.
    if (!active)
        return;
    // A call made by MakeCall may exist before its first report.
    TTapiCall *call = callFor(s.id, true);
    // isAnnounced tells whether a report was already handled for this object; an object made by
    // MakeCall with no report yet still counts as new.
    const bool isNew = !call->isAnnounced();
    call->setAnnounced();
    if (opening) {
        // The calls present when the line opens are listed, not announced.
        call->applySnapshot(s, true);
        return;
    }

    QPointer<TTapiCall> guard(call);
    if (infoChanged) {
        // A new call gets OTHER rather than a diff against its empty snapshot.
        const uint32_t infoState = isNew ? LINECALLINFOSTATE_OTHER : changedInfo(call->snapshot(), s);
        call->applySnapshot(s, isNew);
        if (isNew)
            fire("OnNewCall", q->OnNewCall, q, call);
        if (guard)
            fire("OnCallInfo", q->OnCallInfo, q, call, infoState);
        return;
    }

    // previous is 0 for a new call, so its first DISCONNECTED or IDLE report always counts as
    // entering that state.
    const uint32_t previous = isNew ? 0 : call->CallState();
    call->applySnapshot(s, true);
    if (isNew)
        fire("OnNewCall", q->OnNewCall, q, call);
    // Every handler may free the call; each later step checks the guard first.
    if (!guard)
        return;
    fire("OnCallState", q->OnCallState, q, call, s.state);
    if (!guard)
        return;
    if (s.state == LINECALLSTATE_DISCONNECTED) {
        fire("OnDisconnected", q->OnDisconnected, q, call);
        // Auto-drop is scheduled only on entering DISCONNECTED, so repeated reports do not stack
        // timers.
        if (guard && previous != LINECALLSTATE_DISCONNECTED)
            scheduleAutoDrop(call);
    } else if (s.state == LINECALLSTATE_IDLE) {
        fire("OnIdle", q->OnIdle, q, call);
        // OnIdle fires for every IDLE report, but OnCallEnd and auto-free only on the transition
        // into IDLE.
        if (guard && previous != LINECALLSTATE_IDLE) {
            fire("OnCallEnd", q->OnCallEnd, q, call);
            if (guard)
                scheduleAutoFree(call);
        }
    }
}

void TTapiLine::Private::scheduleAutoFree(TTapiCall *call)
{
    const int ms = q->Options.AutoFreeIdleCalls;
    if (ms <= 0)
        return;
    // The call is the timer's context: a call freed earlier cancels it.
    QTimer::singleShot(ms, call, [this, call] {
        // Freed only if still idle when the timer fires; a call that left IDLE in the meantime is
        // kept.
        if (call->CallState() == LINECALLSTATE_IDLE)
            freeCall(call);
    });
}

void TTapiLine::Private::scheduleAutoDrop(TTapiCall *call)
{
    const int ms = q->Options.AutoDropDiscCalls;
    if (ms <= 0)
        return;
    QTimer::singleShot(ms, call, [this, call] {
        // Skipped if the line has closed or the call has left DISCONNECTED. The drop is not waited
        // for; when AutoOwner is set and the line does not own the call, SetOwner is posted first
        // and reaches the worker first, both being queued to it in order.
        if (!active || call->CallState() != LINECALLSTATE_DISCONNECTED)
            return;
        qCDebug(lcTapi) << "dropping call" << call->providerId() << "still disconnected after"
                        << q->Options.AutoDropDiscCalls << "ms";
        if (q->CallOptions.AutoOwner && !call->isOwned())
            sendAsync(RequestKind::SetOwner, call->providerId());
        sendAsync(RequestKind::Drop, call->providerId());
    });
}

void TTapiLine::Private::sendAsync(RequestKind kind, ProviderCallId call)
{
    ProviderRequest req;
    req.kind = kind;
    req.call = call;
    // Takes a fresh id but neither enters pending nor updates LastRequestID, so its reply is
    // logged as not awaited.
    req.requestId = nextId();
    post(req);
}

} // namespace tapi
