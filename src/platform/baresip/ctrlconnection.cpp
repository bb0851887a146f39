/*
 * Manages one TCP connection to baresip's control port. connectWithin starts a deadline timer and
 * a first attempt, and each socket error schedules another attempt with a growing delay, until the
 * connection succeeds or the time runs out. Incoming bytes pass through a netstring reader: events
 * are emitted, and replies are matched by token to the batch that sent them. A batch's callback
 * runs once all of its replies have arrived. dropSocket discards the socket, the reader and every
 * pending batch, so a batch in flight at a drop never gets its callback.
 */
#include "baresip/ctrlconnection.h"

#include "baresip/ctrlcommand.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcBaresip, "ringlet.baresip")

namespace baresip
{

CtrlConnection::CtrlConnection(QObject *parent)
    : QObject(parent)
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &CtrlConnection::tryConnect);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // Acts only if the connection never came in time. It reports the last socket error, or a plain
    // timeout if there was none.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_connected)
            return;
        dropSocket();
        emit connectFailed(
            m_lastError.isEmpty() ? QStringLiteral("no connection within %1 ms").arg(m_within) : m_lastError);
    });
}

CtrlConnection::~CtrlConnection() = default;

void CtrlConnection::connectWithin(const QString &host, quint16 port, int withinMs)
{
    dropSocket();
    m_host = host;
    m_port = port;
    m_within = withinMs;
    // Each new connection window starts the back-off again at 100 ms.
    m_backoff = 100;
    m_lastError.clear();
    m_since.start();
    m_deadline->start(withinMs);
    tryConnect();
}

bool CtrlConnection::isConnected() const
{
    return m_connected;
}

// Disconnecting the socket's signals first stops the aborted socket from calling back into this
// object. deleteLater is used because this can run inside one of the socket's own signal handlers.
void CtrlConnection::dropSocket()
{
    m_retry->stop();
    m_connected = false;
    m_reader.reset();
    m_tokenBatch.clear();
    m_batches.clear();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

// Stopping the deadline as well is what keeps connectFailed from firing later.
void CtrlConnection::abort()
{
    m_deadline->stop();
    dropSocket();
}

void CtrlConnection::tryConnect()
{
    dropSocket();
    m_socket = new QTcpSocket(this);
    QTcpSocket *s = m_socket;
    connect(s, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        m_deadline->stop();
        qCInfo(lcBaresip) << "connected to baresip at" << m_host << m_port;
        emit connected();
    });
    connect(s, &QTcpSocket::readyRead, this, &CtrlConnection::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this,
        [this] { onSocketGone(QStringLiteral("baresip closed the connection")); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        // Errors from a socket that has already been replaced are ignored.
        if (s != m_socket)
            return;
        if (m_connected) {
            onSocketGone(s->errorString());
            return;
        }
        const QString reason = s->errorString();
        m_lastError = reason;
        // For example, within 2000 ms with 1900 ms elapsed and a back-off of 400 gives a retry in
        // 100 ms. Successive delays run 100, 200, 400, 800, 1000, 1000, and so on.
        const qint64 left = m_within - m_since.elapsed();
        if (left <= 0) {
            m_deadline->stop();
            dropSocket();
            emit connectFailed(reason);
            return;
        }
        m_retry->start(static_cast<int>(qMin<qint64>(m_backoff, left)));
        m_backoff = qMin(m_backoff * 2, 1000);
    });
    s->connectToHost(m_host, m_port);
}

void CtrlConnection::onSocketGone(const QString &reason)
{
    if (!m_connected)
        return;
    dropSocket();
    qCInfo(lcBaresip) << "connection to baresip lost:" << reason;
    emit lost(reason);
}

void CtrlConnection::onReadyRead()
{
    QTcpSocket *s = m_socket;
    m_reader.feed(s->readAll());
    // Stops if an event handler or a batch callback dropped or replaced the socket, since the
    // reader has been reset by then.
    while (m_socket == s) {
        const std::optional<QByteArray> frame = m_reader.next();
        if (!frame)
            break;
        const CtrlMessage msg = parseCtrlMessage(*frame);
        if (msg.kind == CtrlMessage::Kind::Event) {
            emit eventReceived(msg.event);
        } else if (msg.kind == CtrlMessage::Kind::Response) {
            const auto it = m_tokenBatch.find(msg.response.token);
            if (it == m_tokenBatch.end())
                continue; // a reply to nobody (no token or an old one)
            const quint64 id = it.value();
            m_tokenBatch.erase(it);
            auto bit = m_batches.find(id);
            if (bit == m_batches.end())
                continue;
            Batch &b = bit.value();
            // Each reply is stored at its token's position, so the replies keep command order even
            // if they arrive out of order.
            b.replies[b.tokens.indexOf(msg.response.token)] = msg.response;
            if (--b.remaining == 0) {
                // The batch is moved out and erased before its callback runs, so the callback may
                // send new batches or drop the connection.
                Batch done = std::move(b);
                m_batches.erase(bit);
                done.done(done.replies);
            }
        } else {
            qCWarning(lcBaresip) << "ignored a control message:" << msg.error;
        }
    }
    if (m_socket == s && m_reader.failed())
        onSocketGone(QStringLiteral("unreadable data from baresip: %1").arg(m_reader.error()));
}

bool CtrlConnection::sendBatch(const QList<CtrlCommand> &commands, BatchDone done)
{
    if (!m_connected || commands.isEmpty())
        return false;
    QByteArray bytes;
    Batch batch;
    for (const CtrlCommand &c : commands) {
        // Tokens r1, r2 and so on come from a counter that dropSocket never resets, so a late
        // reply from an earlier connection cannot match a new batch.
        const QString token = QStringLiteral("r%1").arg(m_nextToken++);
        const std::optional<QByteArray> frame = encodeCommand(c.command, c.params, token);
        // Checked before anything is registered or written, so a refused command leaves no pending
        // state.
        if (!frame) {
            qCWarning(lcBaresip) << "refused to send command" << c.command;
            return false;
        }
        bytes += *frame;
        batch.tokens.append(token);
    }
    batch.remaining = static_cast<int>(commands.size());
    batch.replies.resize(commands.size());
    batch.done = std::move(done);
    const quint64 id = m_nextBatch++;
    for (const QString &t : batch.tokens)
        m_tokenBatch.insert(t, id);
    m_batches.insert(id, std::move(batch));
    m_socket->write(bytes);
    return true;
}

} // namespace baresip
