// Queries and requests of one call.
#include "tapicall.h"

#include "tapiline.h"

#include <QPointer>

namespace tapi
{

namespace
{

// The origin tells nothing: only the state last reported can.
bool originUnknown(uint32_t origin)
{
    // An origin of 0, or one with the UNKNOWN or UNAVAIL bit set (even alongside EXTERNAL), counts
    // as telling nothing.
    return origin == 0 || (origin & (LINECALLORIGIN_UNKNOWN | LINECALLORIGIN_UNAVAIL));
}

} // namespace

TTapiCall::TTapiCall(TTapiLine *line, ProviderCallId id)
    : QObject(line)
    , m_line(line)
{
    // Only the id is known until the first snapshot arrives.
    m_info.id = id;
}

void TTapiCall::applySnapshot(const ProviderCallSnapshot &snapshot, bool stateReport)
{
    // Every snapshot replaces the whole information. Only state reports move the last state and
    // the active flag, so an information report carrying another state leaves CallState unchanged.
    m_info = snapshot;
    if (stateReport) {
        m_lastState = snapshot.state;
        m_stateReported = true;
        m_active = snapshot.state != LINECALLSTATE_IDLE;
    }
}

TPartyId TTapiCall::CallerID() const
{
    return { m_info.callerNumber, m_info.callerName };
}
TPartyId TTapiCall::CalledID() const
{
    return { m_info.calledNumber, m_info.calledName };
}
uint32_t TTapiCall::CallState() const
{
    // Before any state report, the state comes from the information snapshot.
    return m_stateReported ? m_lastState : m_info.state;
}
uint32_t TTapiCall::CallStateMode() const
{
    return m_info.stateMode;
}
uint32_t TTapiCall::CallFeatures() const
{
    return m_info.features;
}
uint32_t TTapiCall::MediaMode() const
{
    return m_info.mediaMode;
}
uint32_t TTapiCall::Origin() const
{
    return m_info.origin;
}

bool TTapiCall::IsInbound() const
{
    const uint32_t origin = m_info.origin;
    if (originUnknown(origin)) {
        const uint32_t state = CallState();
        // Inferred only from OFFERING or ACCEPTED: once connected, a call of unknown origin is
        // neither inbound nor outbound.
        return state == LINECALLSTATE_OFFERING || state == LINECALLSTATE_ACCEPTED;
    }
    // Any of the internal, external or inbound bits makes the call inbound.
    return origin & (LINECALLORIGIN_INTERNAL | LINECALLORIGIN_EXTERNAL | LINECALLORIGIN_INBOUND);
}

bool TTapiCall::IsOutbound() const
{
    const uint32_t origin = m_info.origin;
    if (originUnknown(origin)) {
        const uint32_t state = CallState();
        return state == LINECALLSTATE_DIALTONE || state == LINECALLSTATE_DIALING
            || state == LINECALLSTATE_RINGBACK || state == LINECALLSTATE_PROCEEDING;
    }
    return origin & LINECALLORIGIN_OUTBOUND;
}

bool TTapiCall::IsOnHold() const
{
    const uint32_t state = CallState();
    return state == LINECALLSTATE_ONHOLD || state == LINECALLSTATE_ONHOLDPENDCONF
        || state == LINECALLSTATE_ONHOLDPENDTRANSFER;
}

bool TTapiCall::IsActive() const
{
    return m_active;
}

QString TTapiCall::CallStateText() const
{
    return callStateText(CallState());
}

QString TTapiCall::CallStateModeText() const
{
    // The mode text is given only for DISCONNECTED; any other state gives empty text, even when
    // stateMode is non-zero.
    return CallState() == LINECALLSTATE_DISCONNECTED ? disconnectModeText(m_info.stateMode) : QString();
}

QString TTapiCall::MediaModeText(const QString &separator) const
{
    return mediaModeText(m_info.mediaMode, separator);
}

QString TTapiCall::AddressName() const
{
    if (!m_info.addressName.isEmpty())
        return m_info.addressName;
    // E.g. with no name and addressId 0, this gives "Address 0".
    return QStringLiteral("Address %1").arg(m_info.addressId);
}

TTapiLine *TTapiCall::Line() const
{
    return m_line;
}
ProviderCallId TTapiCall::providerId() const
{
    return m_info.id;
}

bool TTapiCall::autoOwner()
{
    // With AutoOwner off or ownership already held, nothing is asked and the result is true.
    if (!m_line->CallOptions.AutoOwner || m_owned)
        return true;
    // The call object may be freed while syncRequest waits for the reply, so every use after the
    // request goes through this QPointer.
    QPointer<TTapiCall> self(this);
    try {
        // A failure is swallowed and m_owned stays false, so the next request asks for ownership
        // again.
        m_line->syncRequest(RequestKind::SetOwner, m_info.id);
        if (self)
            m_owned = true;
    } catch (const ETapiError &) {
        // Not tested: the request that follows reports what matters.
    }
    // True even when the owner request failed, as long as the object still exists.
    return !self.isNull();
}

namespace
{

// Raised when the call object went away while a request on it waited.
[[noreturn]] void raiseReleased(RequestKind kind)
{
    throw ETapiError(
        requestFunctionName(kind) + QStringLiteral(": the call was released before the request was sent"));
}

} // namespace

void TTapiCall::Answer(const QString &userUserInfo)
{
    if (!autoOwner())
        raiseReleased(RequestKind::Answer);
    // m_info.id is read only after autoOwner confirmed that the object still exists.
    m_line->syncRequest(RequestKind::Answer, m_info.id, 0, userUserInfo);
}

void TTapiCall::Drop(const QString &userUserInfo)
{
    if (!autoOwner())
        raiseReleased(RequestKind::Drop);
    m_line->syncRequest(RequestKind::Drop, m_info.id, 0, userUserInfo);
}

void TTapiCall::Hold()
{
    if (!autoOwner())
        raiseReleased(RequestKind::Hold);
    m_line->syncRequest(RequestKind::Hold, m_info.id);
}

void TTapiCall::Unhold()
{
    if (!autoOwner())
        raiseReleased(RequestKind::Unhold);
    m_line->syncRequest(RequestKind::Unhold, m_info.id);
}

void TTapiCall::SwapHold(TTapiCall *other)
{
    if (!other)
        throw ETapiError(QStringLiteral("lineSwapHold: no second call"));
    QPointer<TTapiCall> self(this);
    QPointer<TTapiCall> partner(other);
    // Each call asks for ownership in turn, and either may be freed during the other's request, so
    // both pointers are checked again afterwards.
    if (!autoOwner() || !partner || !partner->autoOwner() || !self)
        raiseReleased(RequestKind::SwapHold);
    // The held call of the pair is the one on hold now.
    const bool thisHeld = IsOnHold();
    // E.g. this call on hold (id 7) with its partner connected (id 9) gives active 9 and held 7.
    // When this call is not on hold, it is taken as the active one.
    const ProviderCallId active = thisHeld ? partner->providerId() : m_info.id;
    const ProviderCallId held = thisHeld ? m_info.id : partner->providerId();
    m_line->syncRequest(RequestKind::SwapHold, active, held);
}

void TTapiCall::Dial(const QString &digits, uint32_t countryCode)
{
    // The country code is ignored; the digits go to the provider unchanged.
    Q_UNUSED(countryCode); // the destination is always dialled as given
    if (!autoOwner())
        raiseReleased(RequestKind::Dial);
    m_line->syncRequest(RequestKind::Dial, m_info.id, 0, digits);
}

void TTapiCall::SetOwner()
{
    QPointer<TTapiCall> self(this);
    // Unlike autoOwner, errors propagate to the caller. Ownership is recorded only when the reply
    // succeeded and the object still exists.
    m_line->syncRequest(RequestKind::SetOwner, m_info.id);
    if (self)
        m_owned = true;
}

} // namespace tapi
