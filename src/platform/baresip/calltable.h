// The calls of one baresip phone as TAPI calls: turns control-port events
// into call states, features, origins and disconnect modes. No I/O: the
// provider feeds it events and command outcomes and sends what it returns.
#pragma once

#include "baresip/ctrlmessage.h"
#include "tapi/tapiprovider.h"

#include <QString>
#include <memory>
#include <vector>

namespace baresip
{

// A closing reason of CALL_CLOSED ("486 Busy Here", "Connection reset by
// peer", ...) as a LINEDISCONNECTMODE_ value.
uint32_t disconnectModeForReason(const QString &reason);

// What the calls of a line may do in a state (LINECALLFEATURE_ bits).
// otherCallConnected / otherCallHeld: another call of the line is in that state.
uint32_t featuresForState(uint32_t state, bool otherCallConnected, bool otherCallHeld);

struct CallOutput {
    enum class Kind { Report, InfoReport, Gone, NeedCallStat };
    Kind kind = Kind::Report;
    tapi::ProviderCallSnapshot snapshot; // Report / InfoReport
    tapi::ProviderCallId id = 0; // Gone / NeedCallStat
};
using CallOutputs = std::vector<CallOutput>;

struct BaresipCall {
    tapi::ProviderCallId pid = 0;
    QString bid; // baresip's call id (SIP Call-ID); empty until known
    tapi::ProviderCallSnapshot snap;
    QString destination; // what was dialled (outgoing calls placed here)
    bool waitingForDigits = false; // opened without a destination: nothing sent yet
    bool waitingForId = false; // dial sent, baresip's id not known yet
    bool answering = false; // an Answer request of ours is under way
    bool firstReportHeld = false; // the first report waits for callstat (SDA)
    int expectedSdpAnswers = 0; // SDP answers that confirm our own re-INVITEs
    bool resumeWhenAnswered = false; // baresip marked it held while it rang (see the provider's answer)
};

class CallTable final
{
public:
    CallOutputs onEvent(const CtrlEvent &event);

    // Calls placed through the provider.
    // A call opened without a destination: it waits for its digits.
    CallOutputs openPending(const QString &accountAor, tapi::ProviderCallId *pid);
    CallOutputs dialSent(tapi::ProviderCallId pid, const QString &destination);
    void forget(tapi::ProviderCallId pid); // a call baresip refused to place: never reported
    CallOutputs idLearnt(tapi::ProviderCallId pid, const QString &bid);

    // Details from "callstat" for an incoming call: SDA and display name.
    CallOutputs callStatReceived(tapi::ProviderCallId pid, const QString &localUri, const QString &peerName);
    // A call found when (re)connecting, from "callstat" and "listcalls".
    CallOutputs adopt(const QString &bid, const QString &direction, const QString &state, bool onHold,
        const QString &localUri, const QString &peerUri, const QString &peerName);

    // Outcomes of commands that baresip confirms by its reply only.
    CallOutputs setHeld(tapi::ProviderCallId pid, bool held);
    // A call that never reached baresip, or that baresip lost: disconnected, idle, gone.
    CallOutputs finish(tapi::ProviderCallId pid, uint32_t disconnectMode);

    BaresipCall *find(tapi::ProviderCallId pid);
    BaresipCall *findByBid(const QString &bid);
    const std::vector<std::unique_ptr<BaresipCall>> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    BaresipCall &create(uint32_t origin, const QString &accountAor);
    CallOutputs setState(BaresipCall &call, uint32_t state, uint32_t mode = 0, uint32_t extraFeatures = 0);
    CallOutputs refreshOthers(tapi::ProviderCallId changed);
    uint32_t features(const BaresipCall &call) const;
    void applyPeer(BaresipCall &call, const CtrlEvent &event);

    std::vector<std::unique_ptr<BaresipCall>> m_calls; // order of arrival
    tapi::ProviderCallId m_nextId = 1;
};

} // namespace baresip
