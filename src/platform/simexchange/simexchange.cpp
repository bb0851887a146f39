// The simulated exchange: call model, desk actions and Ringlet's requests.
#include "simexchange.h"

#include "tapi/tapicall.h"
#include "tapi/tapiconst.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <atomic>

// The category's default threshold is info, so the per-request and ringing debug lines stay hidden
// unless debug output is enabled for it.
Q_LOGGING_CATEGORY(lcSim, "ringlet.simexchange", QtInfoMsg)

using namespace tapi;

namespace sim
{

namespace
{

// Error texts for replies. Throughout apply and submit, an empty string means success.
const QString NotOwner = QStringLiteral("LINEERR_NOTOWNER");
const QString BadCall = QStringLiteral("LINEERR_INVALCALLHANDLE");
const QString BadState = QStringLiteral("LINEERR_INVALCALLSTATE");
const QString BadAddress = QStringLiteral("LINEERR_INVALADDRESS");

// Characters a dialable address may hold (digits, DTMF letters, pauses and
// the usual separators).
bool isDialable(const QString &digits)
{
    // An empty string passes because the loop never runs; MakeCall relies on this to open a call
    // at dial tone.
    static const QString allowed = QStringLiteral("0123456789*#ABCDabcd,;!@$WwPpTt+ -().");
    for (QChar c : digits) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

bool isOutgoingSetup(uint32_t state)
{
    return state == LINECALLSTATE_DIALING || state == LINECALLSTATE_PROCEEDING
        || state == LINECALLSTATE_RINGBACK;
}

} // namespace

// A call or other-call id of 0 is left out of the line; privileges appear only for Open and digits
// only for MakeCall and Dial, e.g. "... #7 ... call=3 -> ok".
QString SimRequestRecord::toString() const
{
    QString line = QStringLiteral("%1  %2  #%3 %4")
                       .arg(time.toString(Qt::ISODateWithMs), desk)
                       .arg(requestId)
                       .arg(requestFunctionName(kind));
    if (call)
        line += QStringLiteral(" call=%1").arg(call);
    if (otherCall)
        line += QStringLiteral(" other=%1").arg(otherCall);
    if (kind == RequestKind::Open)
        line += QStringLiteral(" privileges=0x%1").arg(privileges, 0, 16);
    if (kind == RequestKind::MakeCall || kind == RequestKind::Dial)
        line += QStringLiteral(" digits=\"%1\"").arg(text);
    return line + QStringLiteral(" -> ") + outcome;
}

SimExchange::SimExchange(QObject *parent)
    : QObject(parent)
{
    // Registration lets these types travel through queued signal connections.
    qRegisterMetaType<tapi::ProviderCallSnapshot>();
    qRegisterMetaType<tapi::ProviderRequest>();
    qRegisterMetaType<sim::SimRequestRecord>();
}

SimExchange::~SimExchange() = default;

SimExchange *SimExchange::instance()
{
    // A QPointer singleton: once the exchange is deleted, the next call creates a new one.
    static QPointer<SimExchange> exchange;
    if (!exchange) {
        exchange = new SimExchange(QCoreApplication::instance());
        exchange->setObjectName(QStringLiteral("SimExchange"));
    }
    return exchange;
}

quint64 SimExchange::newMonitorHandle()
{
    // Handles start at 1 and 0 is never issued, which lets report use 0 to mean "every monitor".
    static std::atomic<quint64> next { 1 };
    return next++;
}

// An empty address leaves a known desk's address as it is.
void SimExchange::addDesk(const QString &name, const QString &address)
{
    Desk &d = desk(name);
    if (!address.isEmpty())
        d.address = address;
}

QStringList SimExchange::desks() const
{
    return m_deskOrder;
}

bool SimExchange::hasDesk(const QString &name) const
{
    return m_desks.contains(name);
}

// Creates the desk on first use and records it in m_deskOrder, so desks() lists desks in the order
// they were first named.
SimExchange::Desk &SimExchange::desk(const QString &name)
{
    if (!m_desks.contains(name))
        m_deskOrder << name;
    return m_desks[name];
}

int SimExchange::openLineCount(const QString &name) const
{
    auto it = m_desks.constFind(name);
    return it == m_desks.cend() ? 0 : int(it->monitors.size());
}

SimExchange::Call *SimExchange::find(ProviderCallId id, QString *error)
{
    auto it = m_calls.find(id);
    if (it == m_calls.end()) {
        if (error)
            *error = QStringLiteral("no current call %1").arg(id);
        return nullptr;
    }
    return &it->second;
}

// An empty desk name collects the calls of all desks. m_calls.at requires every id in a desk's
// list to still exist, which toIdle keeps true by removing both together.
QList<ProviderCallSnapshot> SimExchange::calls(const QString &deskName) const
{
    QList<ProviderCallSnapshot> result;
    for (auto it = m_desks.cbegin(); it != m_desks.cend(); ++it) {
        if (!deskName.isEmpty() && it.key() != deskName)
            continue;
        for (ProviderCallId id : it->calls)
            result << m_calls.at(id).s;
    }
    return result;
}

std::optional<ProviderCallSnapshot> SimExchange::call(ProviderCallId id) const
{
    auto it = m_calls.find(id);
    if (it == m_calls.end())
        return std::nullopt;
    return it->second.s;
}

QString SimExchange::deskOf(ProviderCallId id) const
{
    auto it = m_calls.find(id);
    return it == m_calls.end() ? QString() : it->second.desk;
}

// A call's features depend on its own state and on its desk's other calls. With A connected and B
// on hold, both get SWAPHOLD; ANSWER on a connected call appears only while takenAtDesk is set.
uint32_t SimExchange::featuresOf(const Call &c, const Desk &d) const
{
    bool deskHasHeld = false;
    bool deskHasConnected = false;
    for (ProviderCallId other : d.calls) {
        if (other == c.s.id)
            continue;
        const uint32_t st = m_calls.at(other).s.state;
        deskHasHeld = deskHasHeld || st == LINECALLSTATE_ONHOLD;
        deskHasConnected = deskHasConnected || st == LINECALLSTATE_CONNECTED;
    }
    switch (c.s.state) {
    case LINECALLSTATE_OFFERING:
    case LINECALLSTATE_ACCEPTED:
        return LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP;
    case LINECALLSTATE_CONNECTED:
        return LINECALLFEATURE_DROP | LINECALLFEATURE_HOLD | LINECALLFEATURE_DIAL
            | (deskHasHeld ? LINECALLFEATURE_SWAPHOLD : 0) | (c.takenAtDesk ? LINECALLFEATURE_ANSWER : 0);
    case LINECALLSTATE_ONHOLD:
        return LINECALLFEATURE_UNHOLD | LINECALLFEATURE_DROP
            | (deskHasConnected ? LINECALLFEATURE_SWAPHOLD : 0);
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
    case LINECALLSTATE_PROCEEDING:
    case LINECALLSTATE_RINGBACK:
        return LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP;
    case LINECALLSTATE_DISCONNECTED:
        return LINECALLFEATURE_DROP;
    default:
        return 0;
    }
}

// Features are recomputed before each emit. onlyMonitor 0 reaches every monitor of the desk; any
// other value reaches only that monitor, as used when a line opens.
void SimExchange::report(Call &c, bool infoChanged, quint64 onlyMonitor)
{
    const Desk &d = m_desks[c.desk];
    c.s.features = featuresOf(c, d);
    for (quint64 monitor : d.monitors) {
        if (onlyMonitor == 0 || onlyMonitor == monitor)
            emit reported(monitor, c.s, infoChanged);
    }
}

// Another call's change can change what this desk's calls may do (swap hold):
// those calls are reported again with their new features.
void SimExchange::refreshFeatures(const QString &deskName)
{
    const Desk &d = m_desks[deskName];
    const QList<ProviderCallId> ids = d.calls;
    for (ProviderCallId id : ids) {
        Call &c = m_calls.at(id);
        // Only calls whose features actually differ are reported, so the call setState has just
        // reported is not reported twice.
        if (featuresOf(c, d) != c.s.features)
            report(c, false);
    }
}

// The changed call is reported first, then its desk's other calls get their new features.
void SimExchange::setState(Call &c, uint32_t state, uint32_t mode)
{
    c.s.state = state;
    c.s.stateMode = mode;
    report(c, false);
    refreshFeatures(c.desk);
}

void SimExchange::disconnect(Call &c, uint32_t mode)
{
    c.takenAtDesk = false;
    setState(c, LINECALLSTATE_DISCONNECTED, mode);
}

// id and desk are copied because c refers into m_calls and is invalid after erase. IDLE is
// reported, the call leaves its desk, monitors get gone, and the remaining calls are refreshed.
void SimExchange::toIdle(Call &c)
{
    const ProviderCallId id = c.s.id;
    const QString deskName = c.desk;
    c.s.state = LINECALLSTATE_IDLE;
    c.s.stateMode = 0;
    report(c, false);
    Desk &d = m_desks[deskName];
    d.calls.removeAll(id);
    for (quint64 monitor : d.monitors)
        emit gone(monitor, id);
    m_calls.erase(id);
    refreshFeatures(deskName);
}

void SimExchange::scheduleDeskIdle(ProviderCallId id)
{
    // A negative deskIdleDelay turns this off, leaving the call DISCONNECTED until it is dropped
    // or hung up at the desk.
    if (deskIdleDelay < 0)
        return;
    // The call is looked up again because it may already be gone when the timer fires, and it goes
    // idle only if it is still disconnected.
    QTimer::singleShot(deskIdleDelay, this, [this, id] {
        Call *c = find(id, nullptr);
        if (c && c->s.state == LINECALLSTATE_DISCONNECTED)
            toIdle(*c);
    });
}

// Ids come from the same counter as outgoing calls. A ringing call starts with no owners, so
// Ringlet must send SetOwner before apply accepts Answer or other call requests from it.
ProviderCallId SimExchange::ring(const QString &deskName, const IncomingCall &in)
{
    Desk &d = desk(deskName);
    const ProviderCallId id = m_nextId++;
    Call &c = m_calls[id];
    c.desk = deskName;
    c.s.id = id;
    c.s.callerNumber = in.callerNumber;
    c.s.callerName = in.callerName;
    c.s.calledNumber = in.calledNumber;
    c.s.calledName = in.calledName;
    c.s.origin = in.origin;
    c.s.mediaMode = in.mediaMode;
    c.s.addressName = d.address;
    d.calls << id;
    qCDebug(lcSim) << "call" << id << "rings at" << deskName << "from" << in.callerNumber;
    setState(c, LINECALLSTATE_OFFERING);
    return id;
}

// The call is not reported yet; the caller must give it its first state.
SimExchange::Call &SimExchange::newOutgoingCall(const QString &deskName)
{
    Desk &d = desk(deskName);
    const ProviderCallId id = m_nextId++;
    Call &c = m_calls[id];
    c.desk = deskName;
    c.s.id = id;
    c.s.origin = LINECALLORIGIN_OUTBOUND;
    c.s.mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    c.s.callerNumber = d.address;
    c.s.addressName = d.address;
    d.calls << id;
    return c;
}

ProviderCallId SimExchange::dialFromDesk(const QString &deskName, const QString &number)
{
    Call &c = newOutgoingCall(deskName);
    placeCall(c, number);
    return c.s.id;
}

// Digits are appended, and the call passes DIALING straight to RINGBACK, each reported. It always
// returns an empty string.
QString SimExchange::placeCall(Call &c, const QString &digits)
{
    c.s.calledNumber += digits;
    setState(c, LINECALLSTATE_DIALING);
    setState(c, LINECALLSTATE_RINGBACK);
    return {};
}

// An offering or accepted call is taken at the desk, so Ringlet still sees ANSWER. An outgoing
// call still being set up connects as if the far end answered; any other state fails.
bool SimExchange::pickup(ProviderCallId id, QString *error)
{
    Call *c = find(id, error);
    if (!c)
        return false;
    if (c->s.state == LINECALLSTATE_OFFERING || c->s.state == LINECALLSTATE_ACCEPTED) {
        c->takenAtDesk = true;
    } else if (!isOutgoingSetup(c->s.state)) {
        if (error)
            *error
                = QStringLiteral("call %1 is %2: nothing to pick up").arg(id).arg(callStateText(c->s.state));
        return false;
    }
    setState(*c, LINECALLSTATE_CONNECTED);
    return true;
}

bool SimExchange::hangup(ProviderCallId id, QString *error)
{
    return fail(id, LINEDISCONNECTMODE_NORMAL, error);
}

// A call that is already disconnected is refused rather than reported again. Otherwise it goes
// idle later through scheduleDeskIdle.
bool SimExchange::fail(ProviderCallId id, uint32_t mode, QString *error)
{
    Call *c = find(id, error);
    if (!c)
        return false;
    if (c->s.state == LINECALLSTATE_DISCONNECTED) {
        if (error)
            *error = QStringLiteral("call %1 is already disconnected").arg(id);
        return false;
    }
    disconnect(*c, mode);
    scheduleDeskIdle(id);
    return true;
}

// Unlike hangup, the call goes idle at once, passing through DISCONNECTED first if it was not
// there yet.
bool SimExchange::hangupAtDesk(ProviderCallId id, QString *error)
{
    Call *c = find(id, error);
    if (!c)
        return false;
    if (c->s.state != LINECALLSTATE_DISCONNECTED)
        disconnect(*c, LINEDISCONNECTMODE_NORMAL);
    toIdle(*c);
    return true;
}

bool SimExchange::moveAtDesk(ProviderCallId id, uint32_t from, uint32_t to, QString *error)
{
    Call *c = find(id, error);
    if (!c)
        return false;
    if (c->s.state != from) {
        if (error)
            *error = QStringLiteral("call %1 is %2, not %3")
                         .arg(id)
                         .arg(callStateText(c->s.state), callStateText(from));
        return false;
    }
    setState(*c, to);
    return true;
}

bool SimExchange::holdAtDesk(ProviderCallId id, QString *error)
{
    return moveAtDesk(id, LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, error);
}

bool SimExchange::unholdAtDesk(ProviderCallId id, QString *error)
{
    return moveAtDesk(id, LINECALLSTATE_ONHOLD, LINECALLSTATE_CONNECTED, error);
}

// Faults are per request kind and last for the next request of that kind only, since submit takes
// them out.
void SimExchange::refuseNext(RequestKind kind, const QString &error)
{
    m_faults[kind].refuse = error;
}

// A negative ms means that request is never answered.
void SimExchange::delayNextReply(RequestKind kind, int ms)
{
    m_faults[kind].delayed = true;
    m_faults[kind].delay = ms;
}

void SimExchange::clearFaults()
{
    m_faults.clear();
}

void SimExchange::closeLine(const QString &deskName, const QString &reason)
{
    auto it = m_desks.find(deskName);
    if (it == m_desks.end())
        return;
    // The monitors are copied because detach changes the set, and all of them are told of the
    // closing before any is detached.
    const QSet<quint64> monitors = it->monitors;
    for (quint64 monitor : monitors)
        emit closedByService(monitor, reason);
    for (quint64 monitor : monitors)
        detach(monitor);
}

void SimExchange::detach(quint64 monitor)
{
    for (Desk &d : m_desks)
        d.monitors.remove(monitor);
    for (auto &[id, c] : m_calls)
        c.owners.remove(monitor);
}

void SimExchange::submit(const QString &deskName, quint64 monitor, const ProviderRequest &r)
{
    SimRequestRecord rec;
    rec.time = QDateTime::currentDateTimeUtc();
    rec.desk = deskName;
    rec.requestId = r.requestId;
    rec.kind = r.kind;
    rec.call = r.call;
    rec.otherCall = r.otherCall;
    rec.text = r.text;
    rec.privileges = r.privileges;

    // take removes the fault, so it affects only this request. A refused request is never applied
    // and changes nothing.
    Fault fault = m_faults.take(r.kind);
    QString error;
    ProviderCallId newCall = 0;
    if (!fault.refuse.isEmpty())
        error = fault.refuse;
    else
        error = apply(deskName, monitor, r, &newCall);
    rec.outcome = error.isEmpty() ? QStringLiteral("ok") : error;
    if (fault.delayed) {
        rec.outcome += fault.delay < 0 ? QStringLiteral(" (no reply)")
                                       : QStringLiteral(" (reply delayed %1 ms)").arg(fault.delay);
    }
    m_log << rec;
    qCDebug(lcSim).noquote() << rec.toString();
    emit requestLogged(rec);

    // The reply goes out at once, after fault.delay ms, or not at all. newCall stays 0 unless a
    // MakeCall succeeded.
    if (!fault.delayed) {
        emit replied(monitor, r.requestId, error, newCall);
    } else if (fault.delay >= 0) {
        QTimer::singleShot(fault.delay, this,
            [this, monitor, id = r.requestId, error, newCall] { emit replied(monitor, id, error, newCall); });
    }
}

// Checks run in a fixed order: Open attaches the monitor and replays the desk's calls to it alone.
// Every other request needs an open line, and call requests need a call on this desk. SetOwner
// grants ownership; the remaining kinds need it.
QString SimExchange::apply(
    const QString &deskName, quint64 monitor, const ProviderRequest &r, ProviderCallId *newCall)
{
    if (r.kind == RequestKind::Open) {
        Desk &d = desk(deskName);
        d.monitors.insert(monitor);
        for (ProviderCallId id : d.calls)
            report(m_calls.at(id), false, monitor);
        return {};
    }
    // value() gives a default Desk for an unknown name, whose empty monitor set makes this check
    // fail.
    if (!m_desks.value(deskName).monitors.contains(monitor))
        return QStringLiteral("LINEERR_INVALLINEHANDLE");

    if (r.kind == RequestKind::MakeCall) {
        if (!isDialable(r.text))
            return BadAddress;
        Call &c = newOutgoingCall(deskName);
        c.owners.insert(monitor);
        *newCall = c.s.id;
        // Empty text leaves the call at dial tone waiting for Dial; digits take it straight to
        // ringback.
        if (r.text.isEmpty())
            setState(c, LINECALLSTATE_DIALTONE);
        else
            placeCall(c, r.text);
        return {};
    }

    Call *c = find(r.call, nullptr);
    if (!c || c->desk != deskName)
        return BadCall;
    if (r.kind == RequestKind::SetOwner) {
        c->owners.insert(monitor);
        return {};
    }
    if (!c->owners.contains(monitor))
        return NotOwner;

    switch (r.kind) {
    case RequestKind::Answer:
        // A connected call that was taken at the desk can still be answered. Clearing takenAtDesk
        // removes its ANSWER feature.
        if (c->s.state == LINECALLSTATE_OFFERING || c->s.state == LINECALLSTATE_ACCEPTED
            || (c->s.state == LINECALLSTATE_CONNECTED && c->takenAtDesk)) {
            c->takenAtDesk = false;
            setState(*c, LINECALLSTATE_CONNECTED);
            return {};
        }
        return BadState;
    case RequestKind::Drop:
        // Drop works in any state and removes the call at once, with no delay.
        if (c->s.state != LINECALLSTATE_DISCONNECTED)
            disconnect(*c, LINEDISCONNECTMODE_NORMAL);
        toIdle(*c);
        return {};
    case RequestKind::Hold:
        if (c->s.state != LINECALLSTATE_CONNECTED)
            return BadState;
        c->takenAtDesk = false;
        setState(*c, LINECALLSTATE_ONHOLD);
        return {};
    case RequestKind::Unhold:
        if (c->s.state != LINECALLSTATE_ONHOLD)
            return BadState;
        setState(*c, LINECALLSTATE_CONNECTED);
        return {};
    case RequestKind::SwapHold: {
        if (r.otherCall == r.call)
            return BadCall;
        Call *held = find(r.otherCall, nullptr);
        if (!held || held->desk != deskName)
            return BadCall;
        if (!held->owners.contains(monitor))
            return NotOwner;
        if (c->s.state != LINECALLSTATE_CONNECTED || held->s.state != LINECALLSTATE_ONHOLD)
            return BadState;
        c->takenAtDesk = false;
        // The active call is held before the other connects. In between, the desk briefly has two
        // held calls, and each step is reported.
        setState(*c, LINECALLSTATE_ONHOLD);
        setState(*held, LINECALLSTATE_CONNECTED);
        return {};
    }
    case RequestKind::Dial:
        if (!isDialable(r.text))
            return BadAddress;
        // Dial at dial tone with empty text succeeds and changes nothing.
        if (c->s.state == LINECALLSTATE_DIALTONE) {
            if (!r.text.isEmpty())
                placeCall(*c, r.text);
            return {};
        }
        if (isOutgoingSetup(c->s.state)) {
            if (!r.text.isEmpty()) {
                c->s.calledNumber += r.text;
                // Only the called number changed, so the report is marked as an info change.
                report(*c, true);
            }
            return {};
        }
        // A connected call accepts the digits without any state change.
        if (c->s.state == LINECALLSTATE_CONNECTED)
            return {}; // sent as tones
        return BadState;
    default:
        return QStringLiteral("LINEERR_OPERATIONUNAVAIL");
    }
}

} // namespace sim
