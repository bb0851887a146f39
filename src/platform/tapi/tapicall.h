// One call of a TTapiLine. The line creates and frees call objects; rows and
// other users only refer to them. Identity is the object's address.
#pragma once

#include "tapiprovider.h"

#include <QObject>
#include <QString>

namespace tapi
{

class TTapiLine;

struct TPartyId {
    QString Number;
    QString Name;
};

class TTapiCall final : public QObject
{
    Q_OBJECT
public:
    // Queries: never raise; empty texts and 0 when nothing is known.
    TPartyId CallerID() const;
    TPartyId CalledID() const;
    uint32_t CallState() const; // last reported state
    uint32_t CallStateMode() const; // mode reported with the state (disconnect mode)
    uint32_t CallFeatures() const;
    uint32_t MediaMode() const;
    uint32_t Origin() const;
    bool IsInbound() const;
    bool IsOutbound() const;
    bool IsOnHold() const;
    bool IsActive() const; // from the first non-idle report until an idle report
    QString CallStateText() const;
    QString CallStateModeText() const;
    QString MediaModeText(const QString &separator) const;
    QString AddressName() const;

    // Synchronous requests: return once the reply came; raise ETapiError on
    // refusal, error reply or time-out. With CallOptions.AutoOwner each asks
    // for owner privilege first (its outcome is not tested).
    void Answer(const QString &userUserInfo = {});
    void Drop(const QString &userUserInfo = {});
    void Hold();
    void Unhold();
    void SwapHold(TTapiCall *other); // orders the pair itself (held vs active)
    void Dial(const QString &digits, uint32_t countryCode = 0);
    void SetOwner(); // raises when refused

    TTapiLine *Line() const;
    ProviderCallId providerId() const;

    // Used by TTapiLine only.
    TTapiCall(TTapiLine *line, ProviderCallId id);
    // stateReport: a state report (the state becomes the last reported one);
    // otherwise only the call information and status changed.
    void applySnapshot(const ProviderCallSnapshot &snapshot, bool stateReport);
    bool isOwned() const { return m_owned; }
    void setOwned(bool owned) { m_owned = owned; }
    const ProviderCallSnapshot &snapshot() const { return m_info; }
    // Seen in a report (or listed when the line opened): no OnNewCall any more.
    bool isAnnounced() const { return m_announced; }
    void setAnnounced() { m_announced = true; }

private:
    // With CallOptions.AutoOwner: ask for owner privilege once, outcome ignored.
    // Returns false when the call object was freed meanwhile.
    bool autoOwner();

    TTapiLine *m_line;
    ProviderCallSnapshot m_info;
    uint32_t m_lastState = 0;
    bool m_stateReported = false;
    bool m_active = false;
    bool m_owned = false;
    bool m_announced = false;
};

// Texts of the constants, as the call queries give them.
QString callStateText(uint32_t state);
QString disconnectModeText(uint32_t mode);
QString mediaModeText(uint32_t modes, const QString &separator);

} // namespace tapi
