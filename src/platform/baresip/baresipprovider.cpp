/*
 * Connects the telephony layer's line requests and call reports to a baresip phone through its
 * control connection. Three pieces of state are shared by the handlers. The first is the link
 * state (Closed, Opening, Open, Reconnecting), driven by the CtrlConnection signals. The second is
 * the call table, which turns baresip events and replies into call outputs that emitOutputs
 * forwards as signals. The third is m_pending, with one entry per unfinished request holding its
 * deadline timer and optional settled check. A request finishes through complete at most once: by
 * a reply, a settling event, its deadline or failAll. After every connection, resync rebuilds the
 * table from listcalls before an opening request completes.
 */
#include "baresip/baresipprovider.h"

#include "baresip/ctrlcommand.h"
#include "baresip/ctrltext.h"
#include "tapi/tapiconst.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcBaresip)

using namespace tapi;

namespace baresip
{

BaresipProvider::BaresipProvider(const BaresipSettings &settings, QObject *parent)
    : TapiProvider(parent)
    , m_settings(settings)
{
    // The connection is a QObject child of the provider, so Qt deletes it with the provider.
    m_conn = new CtrlConnection(this);
    connect(m_conn, &CtrlConnection::connected, this, &BaresipProvider::onConnected);
    connect(m_conn, &CtrlConnection::connectFailed, this, &BaresipProvider::onConnectFailed);
    connect(m_conn, &CtrlConnection::lost, this, &BaresipProvider::onLost);
    connect(m_conn, &CtrlConnection::eventReceived, this, &BaresipProvider::onEvent);
}

BaresipProvider::~BaresipProvider() = default;

QString BaresipProvider::where() const
{
    return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
}

// ---- request bookkeeping -----------------------------------------------------

void BaresipProvider::track(int requestId, ProviderCallId call, std::function<bool()> settled)
{
    // Every request gets an entry and a single-shot deadline of replyTimeout ms. settled may be
    // null here; the request handlers fill it in later when success is proven only by an event.
    Pending p;
    p.call = call;
    p.settled = std::move(settled);
    p.deadline = new QTimer(this);
    p.deadline->setSingleShot(true);
    connect(p.deadline, &QTimer::timeout, this, [this, requestId] {
        // The call is found through the pending entry, so a call that has since left the table is
        // skipped; clearing answering stops the call counting as being answered after the request
        // has given up.
        BaresipCall *c = m_pending.contains(requestId) ? m_table.find(m_pending[requestId].call) : nullptr;
        if (c)
            c->answering = false;
        complete(requestId,
            QStringLiteral("baresip did not confirm the request within %1 ms").arg(m_settings.replyTimeout));
    });
    p.deadline->start(m_settings.replyTimeout);
    m_pending.insert(requestId, p);
}

void BaresipProvider::complete(int requestId, const QString &error, ProviderCallId newCall)
{
    const auto it = m_pending.find(requestId);
    // A reply, a settling event and the deadline can each try to finish the same request; only the
    // first one counts.
    if (it == m_pending.end())
        return; // already completed
    // deleteLater rather than delete, because complete can run from inside this very timer's
    // timeout handler.
    if (it->deadline)
        it->deadline->deleteLater();
    m_pending.erase(it);
    // Clearing the opening id tells onLost and failAll that no opening is in progress any more.
    if (requestId == m_openRequest)
        m_openRequest = 0;
    if (!error.isEmpty())
        qCInfo(lcBaresip) << "request" << requestId << "failed:" << error;
    emit requestCompleted(requestId, error, newCall);
}

void BaresipProvider::failAll(const QString &error)
{
    const QList<int> ids = m_pending.keys();
    for (int id : ids) {
        // The opening request is left out because the link handlers (onLost, onConnectFailed)
        // complete it with a more specific reason.
        if (id != m_openRequest)
            complete(id, error);
    }
}

void BaresipProvider::checkSettled()
{
    // The ids are copied first, because a settled check may call complete and erase entries while
    // the loop runs.
    const QList<int> ids = m_pending.keys();
    for (int id : ids) {
        const auto it = m_pending.constFind(id);
        if (it == m_pending.cend() || !it->settled)
            continue;
        // The function is copied out because calling complete from inside it erases the entry and
        // would destroy the function object while it runs.
        const std::function<bool()> settled = it->settled; // may erase the entry
        settled();
    }
}

bool BaresipProvider::send(int requestId, const QList<CtrlCommand> &commands, CtrlConnection::BatchDone done)
{
    // When the batch cannot be sent, its callback never runs, so the request fails at once instead
    // of waiting for its deadline.
    if (m_conn->sendBatch(commands, std::move(done)))
        return true;
    complete(requestId, QStringLiteral("could not send the command to baresip"));
    return false;
}

void BaresipProvider::emitOutputs(const CallOutputs &outputs)
{
    for (const CallOutput &o : outputs) {
        switch (o.kind) {
        case CallOutput::Kind::Report:
            emit callReported(o.snapshot, false);
            break;
        case CallOutput::Kind::InfoReport:
            emit callReported(o.snapshot, true);
            break;
        case CallOutput::Kind::Gone:
            emit callGone(o.id);
            break;
        case CallOutput::Kind::NeedCallStat:
            queryCallStat(o.id);
            break;
        }
    }
}

void BaresipProvider::queryCallStat(ProviderCallId pid)
{
    const BaresipCall *call = m_table.find(pid);
    if (!call)
        return;
    const QString bid = call->bid;
    const bool sent = m_conn->sendBatch(
        { { QStringLiteral("callfind"), bid }, { QStringLiteral("callstat"), std::nullopt } },
        [this, pid, bid](const QList<CtrlResponse> &r) {
            // The stat counts only if callfind found the call and the stat's id matches the
            // remembered bid; otherwise the table still gets a reply with empty values, so its
            // request for a stat is answered either way.
            const CallStat cs = parseCallStat(r.at(1).data);
            if (callFound(r.at(0)) && cs.id == bid)
                emitOutputs(m_table.callStatReceived(pid, cs.localUri, cs.peerName));
            else
                emitOutputs(m_table.callStatReceived(pid, {}, {}));
        });
    if (!sent)
        emitOutputs(m_table.callStatReceived(pid, {}, {}));
}

// ---- connection --------------------------------------------------------------

void BaresipProvider::onConnected()
{
    // The earlier state is captured before it is overwritten; a reconnect also ends here, but only
    // an opening completes a request.
    const bool opening = m_link == LinkState::Opening;
    m_link = LinkState::Open;
    // the calls baresip has are reported before the opening completes, so
    // that the line lists them as present rather than as new
    resync([this, opening] {
        if (opening)
            complete(m_openRequest, {});
    });
}

void BaresipProvider::onConnectFailed(const QString &reason)
{
    // A failed opening closes the link and fails the opening request; a failed reconnect closes
    // the line for the service; in the Open or Closed state the failure is ignored.
    if (m_link == LinkState::Opening) {
        m_link = LinkState::Closed;
        complete(m_openRequest, QStringLiteral("baresip is not reachable at %1 (%2)").arg(where(), reason));
    } else if (m_link == LinkState::Reconnecting) {
        closeByService(QStringLiteral("lost the connection to baresip at %1 (%2)").arg(where(), reason));
    }
}

void BaresipProvider::onLost(const QString &reason)
{
    // Losses are ignored outside Open, for example one caused by abort during a close.
    if (m_link != LinkState::Open)
        return;
    // The other requests fail first; the opening request, if any, is completed by the branch below
    // with the closer reason.
    failAll(QStringLiteral("the connection to baresip was lost"));
    if (m_openRequest) {
        // lost while the line was still being opened
        m_link = LinkState::Closed;
        m_conn->abort();
        m_table.clear();
        complete(
            m_openRequest, QStringLiteral("baresip at %1 closed the connection (%2)").arg(where(), reason));
        return;
    }
    // After baresip has announced SHUTDOWN or EXIT, a lost connection closes the line instead of
    // reconnecting.
    if (m_stopping) {
        closeByService(QStringLiteral("baresip at %1 stopped").arg(where()));
        return;
    }
    // baresip serves one client at a time: a connection lost again and again
    // right after reconnecting means another client keeps taking it over
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_losses.append(now);
    // This keeps a 10-second sliding window. Example: losses at 0, 4 and 9 s make three, and the
    // line closes. With losses at 0, 4 and 12 s, the first is dropped and the provider reconnects.
    while (!m_losses.isEmpty() && now - m_losses.first() > 10000)
        m_losses.removeFirst();
    if (m_losses.size() >= 3) {
        closeByService(
            QStringLiteral("the connection to baresip at %1 keeps being lost (%2)").arg(where(), reason));
        return;
    }
    qCInfo(lcBaresip) << "reconnecting to baresip at" << where();
    m_link = LinkState::Reconnecting;
    // If the connection is not back within reconnectWindow, onConnectFailed arrives in the
    // Reconnecting state and closes the line.
    m_conn->connectWithin(m_settings.host, m_settings.port, m_settings.reconnectWindow);
}

void BaresipProvider::closeByService(const QString &reason)
{
    qCWarning(lcBaresip) << "line closed:" << reason;
    m_link = LinkState::Closed;
    m_conn->abort();
    failAll(QStringLiteral("the line was closed: %1").arg(reason));
    m_table.clear(); // the line frees its calls itself
    emit lineClosedByService(reason);
}

void BaresipProvider::close()
{
    // Unlike closeByService, pending requests are dropped without requestCompleted and no
    // lineClosedByService is emitted.
    m_link = LinkState::Closed;
    m_conn->abort();
    for (const Pending &p : std::as_const(m_pending)) {
        if (p.deadline)
            p.deadline->deleteLater();
    }
    m_pending.clear();
    m_openRequest = 0;
    m_table.clear();
}

void BaresipProvider::onEvent(const CtrlEvent &event)
{
    // m_stopping stays set until the next opening request clears it.
    if (event.type == QLatin1String("SHUTDOWN") || event.type == QLatin1String("EXIT"))
        m_stopping = true;
    // The last account AOR seen becomes the account for outgoing calls when no Account= is
    // configured.
    if (!event.accountAor.isEmpty())
        m_lastAor = event.accountAor;
    emitOutputs(m_table.onEvent(event));
    // The table is updated before the settled checks run, so the checks see the states this event
    // brought.
    checkSettled();
}

// Runs two batches: listcalls, then a "line" selection plus callstat for each listed call. Each
// listed call's stat is paired by index: listed call i has its callstat reply at 2*i+1. Every call
// of the table that has a bid missing from the stats is finished, while calls without a bid are
// kept. then runs on every path: when listcalls cannot be sent, when nothing is listed, or after
// the stats.
void BaresipProvider::resync(std::function<void()> then)
{
    // baresip replays nothing to a new client: ask for the calls it has
    const bool sent = m_conn->sendBatch(
        { { QStringLiteral("listcalls"), std::nullopt } }, [this, then](const QList<CtrlResponse> &r) {
            const QList<ListedCall> listed = parseListCalls(r.at(0).data);
            QList<CtrlCommand> cmds;
            for (const ListedCall &l : listed) {
                cmds.append({ QStringLiteral("line"), QString::number(l.line) });
                cmds.append({ QStringLiteral("callstat"), std::nullopt });
            }
            auto settle = [this, listed, then](const QList<CtrlResponse> &replies) {
                QSet<QString> present;
                CallOutputs outs;
                // The bound on replies covers settle({}): with no replies, nothing is adopted and
                // every call with a bid is finished.
                for (int i = 0; i < listed.size() && 2 * i + 1 < replies.size(); ++i) {
                    const CallStat cs = parseCallStat(replies.at(2 * i + 1).data);
                    if (!cs.present || cs.id.isEmpty())
                        continue;
                    present.insert(cs.id);
                    const CallOutputs o = m_table.adopt(cs.id, cs.direction, cs.state, listed.at(i).onHold,
                        cs.localUri, cs.peerUri, cs.peerName);
                    outs.insert(outs.end(), o.begin(), o.end());
                }
                QList<ProviderCallId> vanished;
                for (const auto &c : m_table.calls()) {
                    if (!c->bid.isEmpty() && !present.contains(c->bid))
                        vanished.append(c->pid);
                }
                for (ProviderCallId pid : vanished) {
                    const CallOutputs o = m_table.finish(pid, LINEDISCONNECTMODE_UNKNOWN);
                    outs.insert(outs.end(), o.begin(), o.end());
                }
                emitOutputs(outs);
                checkSettled();
                then();
            };
            // With no listed calls, or when the second batch cannot be sent, settle runs at once
            // with no replies.
            if (cmds.isEmpty() || !m_conn->sendBatch(cmds, settle))
                settle({});
        });
    if (!sent)
        then();
}

} // namespace baresip
