// The simulated exchange: a small PBX with one desk telephone per simulated
// line. Calls arrive, are picked up or held at the desk, are hung up by the
// far end or fail; Ringlet's requests are answered as a PBX answers them, and
// every request is recorded. Faults can be injected.
//
// The exchange lives on the thread that created it (normally the GUI thread):
// call its methods there. Providers on line worker threads reach it through
// queued invocations and hear from it through its signals.
//
// Call features reported per state (what a monitoring application may do):
//   OFFERING                 ANSWER | DROP
//   CONNECTED by Ringlet     DROP | HOLD | DIAL (+ SWAPHOLD when the desk has a held call)
//   CONNECTED at the desk    as above plus ANSWER: a call taken at the desk
//                            telephone keeps offering ANSWER to the monitoring
//                            application until that application answers it
//                            itself (taking the call over); this is what tells
//                            a desk pickup from an answer made by Ringlet
//   ONHOLD                   UNHOLD | DROP (+ SWAPHOLD when the desk has a connected call)
//   DIALTONE                 DIAL | DROP
//   DIALING, PROCEEDING,
//   RINGBACK                 DIAL | DROP
//   DISCONNECTED             DROP
//   IDLE                     none
#pragma once

#include "tapi/tapiprovider.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace sim
{

struct SimRequestRecord {
    QDateTime time; // UTC, when the exchange received it
    QString desk;
    int requestId = 0;
    tapi::RequestKind kind = tapi::RequestKind::Open;
    tapi::ProviderCallId call = 0;
    tapi::ProviderCallId otherCall = 0;
    QString text;
    uint32_t privileges = 0; // Open: the privileges asked for
    QString outcome; // "ok", the error, plus " (reply delayed N ms)" when delayed

    QString toString() const;
};

// A call arriving at a desk.
struct IncomingCall {
    QString callerNumber;
    QString callerName;
    QString calledNumber; // the SDA that was dialled
    QString calledName;
    uint32_t origin = 0x4; // LINECALLORIGIN_EXTERNAL
    uint32_t mediaMode = 0x4; // LINEMEDIAMODE_INTERACTIVEVOICE
};

class SimExchange final : public QObject
{
    Q_OBJECT
public:
    explicit SimExchange(QObject *parent = nullptr);
    ~SimExchange() override;

    // The exchange of the running program (created on first use, on the
    // calling thread, which must be the GUI thread).
    static SimExchange *instance();

    // Desks (one per simulated line). A desk is created on first mention.
    void addDesk(const QString &desk, const QString &address = {});
    QStringList desks() const; // in the order they were made
    bool hasDesk(const QString &desk) const;

    // --- The outside world and the desk telephone ---------------------------
    // Each returns false (with *error) when the call or desk does not fit.
    tapi::ProviderCallId ring(const QString &desk, const IncomingCall &call);
    // At the desk: an offering call is picked up (connected); an outgoing call
    // in ringback is answered by the far end.
    bool pickup(tapi::ProviderCallId id, QString *error = nullptr);
    // The far end hangs up: disconnected (normal); the call stays disconnected
    // until it is dropped or the desk telephone goes on-hook (deskIdleDelay).
    bool hangup(tapi::ProviderCallId id, QString *error = nullptr);
    // The desk telephone hangs up: disconnected then idle at once.
    bool hangupAtDesk(tapi::ProviderCallId id, QString *error = nullptr);
    bool holdAtDesk(tapi::ProviderCallId id, QString *error = nullptr);
    bool unholdAtDesk(tapi::ProviderCallId id, QString *error = nullptr);
    // The call fails: disconnected with the given LINEDISCONNECTMODE_ value.
    bool fail(tapi::ProviderCallId id, uint32_t disconnectMode, QString *error = nullptr);
    // A call placed from the desk telephone itself (outbound, proceeding).
    tapi::ProviderCallId dialFromDesk(const QString &desk, const QString &number);

    // --- Faults ---------------------------------------------------------------
    // The next request of that kind is refused with error (e.g. "LINEERR_OPERATIONFAILED").
    void refuseNext(tapi::RequestKind kind, const QString &error);
    // The next request of that kind takes effect, but its reply comes delayed
    // (ms < 0: never).
    void delayNextReply(tapi::RequestKind kind, int ms);
    void clearFaults();
    // The service closes the lines open on the desk.
    void closeLine(const QString &desk, const QString &reason);

    // Milliseconds after which a disconnected call that nobody dropped goes
    // idle at the desk (the handset is put back). Default 2000.
    int deskIdleDelay = 2000;

    // --- What can be seen -------------------------------------------------------
    QList<tapi::ProviderCallSnapshot> calls(const QString &desk = {}) const; // current calls
    std::optional<tapi::ProviderCallSnapshot> call(tapi::ProviderCallId id) const;
    QString deskOf(tapi::ProviderCallId id) const;
    QList<SimRequestRecord> requestLog() const { return m_log; }
    void clearRequestLog() { m_log.clear(); }
    int openLineCount(const QString &desk) const;

    // --- Used by the provider (queued onto this object's thread) ---------------
    // monitor: a handle unique per opened line.
    void submit(const QString &desk, quint64 monitor, const tapi::ProviderRequest &request);
    void detach(quint64 monitor);
    static quint64 newMonitorHandle();

signals:
    // A state or information report of a call of the desk.
    // Each is addressed to one monitor (one opened line).
    void reported(quint64 monitor, const tapi::ProviderCallSnapshot &snapshot, bool infoChanged);
    void gone(quint64 monitor, tapi::ProviderCallId id);
    void replied(quint64 monitor, int requestId, const QString &error, tapi::ProviderCallId newCall);
    void closedByService(quint64 monitor, const QString &reason);
    // Anything changed (for tools that watch the exchange).
    void requestLogged(const sim::SimRequestRecord &record);

private:
    struct Call {
        tapi::ProviderCallSnapshot s;
        QString desk;
        bool takenAtDesk = false; // connected at the desk telephone, not by a monitor
        QSet<quint64> owners;
    };
    struct Desk {
        QString address;
        QSet<quint64> monitors;
        QList<tapi::ProviderCallId> calls; // in order of arrival
    };
    struct Fault {
        QString refuse;
        int delay = 0;
        bool delayed = false;
    };

    Call *find(tapi::ProviderCallId id, QString *error);
    Desk &desk(const QString &name);
    void setState(Call &c, uint32_t state, uint32_t mode = 0);
    void report(Call &c, bool infoChanged, quint64 onlyMonitor = 0);
    void refreshFeatures(const QString &deskName);
    uint32_t featuresOf(const Call &c, const Desk &d) const;
    void disconnect(Call &c, uint32_t mode);
    void toIdle(Call &c);
    bool moveAtDesk(tapi::ProviderCallId id, uint32_t from, uint32_t to, QString *error);
    void scheduleDeskIdle(tapi::ProviderCallId id);
    QString apply(const QString &deskName, quint64 monitor, const tapi::ProviderRequest &r,
        tapi::ProviderCallId *newCall);
    // A new outgoing call of the desk, not placed yet.
    Call &newOutgoingCall(const QString &deskName);
    QString placeCall(Call &c, const QString &digits);

    QMap<QString, Desk> m_desks; // key: desk name
    QStringList m_deskOrder; // desks in the order they were made
    std::map<tapi::ProviderCallId, Call> m_calls; // node-based: references stay valid
    QMap<tapi::RequestKind, Fault> m_faults;
    QList<SimRequestRecord> m_log;
    tapi::ProviderCallId m_nextId = 1;
};

// Parsing helpers of the control socket.
std::optional<tapi::RequestKind> requestKindFromName(const QString &name); // "answer", "lineAnswer"...
std::optional<uint32_t> disconnectModeFromName(const QString &name); // "busy", "0x20"...
std::optional<uint32_t> originFromName(const QString &name); // "external", "0x4"...

} // namespace sim

Q_DECLARE_METATYPE(sim::SimRequestRecord)
