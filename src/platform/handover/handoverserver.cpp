/*
 * Serves dial requests on a local socket and passes them to the handler one at a time.
 * acceptConnections checks each peer's user id. readFrom then builds up bytes per socket in
 * m_buffers until parseRequest gives a verdict, and a complete request moves from m_buffers to
 * m_queue. handleNext is always reached through a queued call and takes one request while m_busy
 * is set. finish answers that messenger and schedules the next. A socket with an entry in
 * m_buffers is still being read; one without has been answered, is queued, or is being handled.
 */
#include "handoverserver.h"

#include "rundir.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHandover, "ringlet.handover")

namespace handover
{

// Backslashes are doubled so an escape written here cannot be mistaken for one in the text.
// Control characters and DEL become \xNN; for example, a newline becomes \x0a.
QString loggable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

HandoverServer::HandoverServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(new QLocalServer(this))
{
    // UserAccessOption restricts the socket file to this user; acceptConnections still checks each
    // peer's uid.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandoverServer::acceptConnections);
}

HandoverServer::~HandoverServer()
{
    // Sockets still alive are detached first, so a disconnected signal raised while tearing down
    // cannot run the lambda that touches m_buffers.
    for (QLocalSocket *socket : findChildren<QLocalSocket *>())
        socket->disconnect(this);
    m_server->close();
    if (!m_socketPath.isEmpty())
        QLocalServer::removeServer(m_socketPath);
    // The lock file is unlinked while this process still holds its exclusive lock, and only then
    // closed.
    if (m_lockFd >= 0) {
        ::unlink(instanceLockPath(m_dir, ::getpid()).c_str());
        ::close(m_lockFd);
    }
}

bool HandoverServer::listen(QString *error)
{
    std::string why;
    const auto dir = privateDir(&why);
    if (!dir) {
        if (error)
            *error = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    return listen(QFile::decodeName(dir->c_str()), error);
}

bool HandoverServer::listen(const QString &dir, QString *error)
{
    const std::string folder = QFile::encodeName(dir).toStdString();
    // The per-pid lock must be held before the socket exists: claimInstance in other processes
    // removes any socket whose lock nobody holds.
    m_lockFd = claimInstance(folder, ::getpid());
    m_dir = folder;
    if (m_lockFd < 0) {
        if (error)
            *error = QStringLiteral("cannot lock %1")
                         .arg(QFile::decodeName(instanceLockPath(folder, ::getpid()).c_str()));
        return false;
    }
    const QString path = QFile::decodeName(instanceSocketPath(folder, ::getpid()).c_str());
    QLocalServer::removeServer(path); // left by an earlier process with our pid
    if (!m_server->listen(path)) {
        if (error)
            *error = QStringLiteral("cannot serve %1: %2").arg(path, m_server->errorString());
        return false;
    }
    m_socketPath = path;
    qCInfo(lcHandover) << "serving dial requests on" << path;
    return true;
}

void HandoverServer::acceptConnections()
{
    // Drains every pending connection. Each socket becomes a child of the server so the destructor
    // can find it.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Connected before the peer check, so a refused socket is also erased and deleted when it
        // closes.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
        const auto peer = peerOf(static_cast<int>(socket->socketDescriptor()));
        // A peer whose credentials cannot be read is refused like another user, and -1 is logged
        // for its uid.
        if (!peer || peer->uid != ::getuid()) {
            qCWarning(lcHandover) << "refused a connection from user id"
                                  << (peer ? static_cast<long>(peer->uid) : -1L);
            answer(socket, Status::Refused);
            continue;
        }
        m_buffers.emplace(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Reads at once, because bytes may have arrived before readyRead was connected.
        readFrom(socket);
    }
}

void HandoverServer::readFrom(QLocalSocket *socket)
{
    const auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return; // already complete or answered: anything further is ignored
    it->second += socket->readAll();
    // The whole buffer is parsed again on every arrival; bytes after a complete frame are not
    // used.
    const ParsedRequest parsed = parseRequest(std::string_view(it->second.constData(), it->second.size()));
    using State = ParsedRequest::State;
    switch (parsed.state) {
    case State::NeedMore:
        return;
    case State::Complete:
        break;
    case State::Malformed:
        qCWarning(lcHandover) << "refused a malformed request";
        answer(socket, Status::Malformed);
        return;
    case State::BadVersion:
        qCWarning(lcHandover) << "refused a request of another protocol version";
        answer(socket, Status::BadVersion);
        return;
    case State::TooLong:
        qCWarning(lcHandover) << "refused a request of more than" << kMaxRequestChars << "characters";
        answer(socket, Status::TooLong);
        return;
    }
    // With its buffer gone, later data from this socket is ignored by the check above.
    m_buffers.erase(it);
    const QString text = QString::fromUtf8(parsed.text.data(), static_cast<qsizetype>(parsed.text.size()));
    const auto peer = peerOf(static_cast<int>(socket->socketDescriptor()));
    qCInfo(lcHandover).noquote() << QStringLiteral("request received from pid %1 (%2 waiting): %3")
                                        .arg(peer ? static_cast<long>(peer->pid) : -1L)
                                        .arg(m_queue.size() + (m_busy ? 1 : 0))
                                        .arg(loggable(text));
    m_queue.push_back({ socket, text });
    scheduleNext();
}

void HandoverServer::answer(QLocalSocket *socket, Status status)
{
    // Erasing here means any later bytes from a refused socket are ignored.
    m_buffers.erase(socket);
    const std::string reply = encodeReply(status);
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->flush();
    socket->disconnectFromServer(); // once the reply is written; then deleted
}

void HandoverServer::scheduleNext()
{
    // Always from the event loop, never inside the reading code: the handler
    // may open a question and run a nested loop, and an exception leaving it
    // must reach the application's catch point.
    QMetaObject::invokeMethod(this, &HandoverServer::handleNext, Qt::QueuedConnection);
}

void HandoverServer::handleNext()
{
    // Extra queued calls made while a request is being handled return here; finish schedules
    // again.
    if (m_busy || m_queue.empty())
        return;
    m_busy = true;
    Waiting next = std::move(m_queue.front());
    m_queue.pop_front();

    // Answers the messenger however the handling ends, exception included.
    struct Finisher {
        HandoverServer *server;
        QPointer<QLocalSocket> socket;
        ~Finisher() { server->finish(socket); }
    } finisher { this, next.socket };

    qCInfo(lcHandover).noquote() << QStringLiteral("handling request: %1").arg(loggable(next.text));
    m_handler(next.text);
    qCInfo(lcHandover).noquote() << QStringLiteral("request handled: %1").arg(loggable(next.text));
}

void HandoverServer::finish(const QPointer<QLocalSocket> &socket)
{
    m_busy = false;
    // A messenger that hung up before its turn gets no answer.
    if (socket && socket->state() == QLocalSocket::ConnectedState)
        answer(socket, Status::Done);
    // Each finished request schedules at most one more, so queued requests run in arrival order.
    if (!m_queue.empty())
        scheduleNext();
}

} // namespace handover
