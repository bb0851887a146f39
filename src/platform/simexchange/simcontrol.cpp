// The exchange's per-user control socket.
#include "simcontrol.h"

#include "simexchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcSim)

namespace sim
{

namespace
{

// Upper bound for one request. readLine never takes more than this, and a connection that buffers
// more than this without a line end is aborted.
constexpr qint64 MaxRequest = 64 * 1024;

} // namespace

// When XDG_RUNTIME_DIR is unset or empty, the folder is named after the uid under /tmp. For
// example, uid 1000 gives /tmp/ringlet-1000/phone.sock, while a runtime dir of /run/user/1000
// gives /run/user/1000/ringlet/phone.sock.
QString controlSocketPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString base = runtime.isEmpty() ? QStringLiteral("/tmp/ringlet-%1").arg(getuid())
                                           : QString::fromLocal8Bit(runtime) + QStringLiteral("/ringlet");
    return base + QStringLiteral("/phone.sock");
}

// error must be non-null, since every failure path writes to it. An existing entry is not an error
// in itself; the checks below decide whether it may be used.
bool preparePrivateFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st {
    };
    // lstat, not stat, so a symlink at this path is refused instead of followed: S_ISDIR is false
    // for the link itself.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (st.st_uid != getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(folder);
        return false;
    }
    // Any group or other permission bit is removed by tightening to 0700; only a failing chmod
    // makes this an error.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("%1 is open to others and cannot be closed").arg(folder);
        return false;
    }
    return true;
}

SimControlServer::SimControlServer(SimExchange *exchange, QObject *parent)
    : QObject(parent)
    , m_exchange(exchange)
    , m_server(new QLocalServer(this))
{
    // The socket file is limited to its owner here, and onConnection checks the peer's uid again
    // for each connection.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SimControlServer::onConnection);
}

SimControlServer::~SimControlServer()
{
    // Only a listening server has a socket file to remove.
    if (m_server->isListening())
        m_server->close(); // removes the socket file
}

bool SimControlServer::listen(const QString &pathIn, QString *error)
{
    const QString path = pathIn.isEmpty() ? controlSocketPath() : pathIn;
    // The folder is checked before the socket file inside it is probed or removed.
    if (!preparePrivateFolder(QFileInfo(path).absolutePath(), error))
        return false;
    // An existing socket file may belong to a live server or be stale. A 300 ms connect attempt
    // tells them apart, so only a file nobody answers on is removed.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(300)) {
            *error = QStringLiteral("another exchange already listens on %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path); // left over by a process that ended
    }
    if (!m_server->listen(path)) {
        *error = m_server->errorString();
        return false;
    }
    // m_path is set only on success, so path() stays empty after a failed listen.
    m_path = path;
    return true;
}

void SimControlServer::onConnection()
{
    // One newConnection signal can stand for several queued connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Parenting to the server frees remaining sockets with it; deleteLater on disconnect frees
        // each finished one earlier.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

        struct ucred cred {
        };
        socklen_t len = sizeof cred;
        // SO_PEERCRED gives the uid of the connecting process. A failing query is treated like a
        // peer of another user.
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0
            || cred.uid != getuid()) {
            qCWarning(lcSim) << "control connection from another user refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }

        // One request per connection. Partial data waits for its line end unless it grows past
        // MaxRequest; the first full line is answered, the connection is closed, and anything
        // after that line is not read.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequest)
                    socket->abort();
                return;
            }
            socket->write(handleRequestLine(*m_exchange, socket->readLine(MaxRequest)));
            socket->disconnectFromServer();
        });
    }
}

// A line that is not a JSON object parses to an empty object, so it and a request without an
// "args" array both get exit 2 and "bad request". Non-string elements become empty strings;
// {"args":["status"]} runs runCommand with ["status"].
QByteArray handleRequestLine(SimExchange &exchange, const QByteArray &line)
{
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const QJsonValue args = request.value(QStringLiteral("args"));
    CommandResult result;
    if (!args.isArray()) {
        result = { 2, QStringLiteral("bad request\n") };
    } else {
        QStringList list;
        for (const QJsonValue &v : args.toArray())
            list << v.toString();
        result = runCommand(exchange, list);
    }
    const QJsonObject reply { { QStringLiteral("exit"), result.exitCode },
        { QStringLiteral("output"), result.output } };
    // Compact JSON contains no raw line breaks, so the appended '\n' keeps the reply to exactly
    // one line.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

void startDefaultControlServer(SimExchange *exchange)
{
    // The QPointer turns null when the server is deleted, either after a failed listen or together
    // with its parent exchange, so a later call tries again.
    static QPointer<SimControlServer> server;
    if (server)
        return;
    server = new SimControlServer(exchange, exchange);
    QString error;
    if (!server->listen({}, &error)) {
        qCWarning(lcSim).noquote() << "ringlet-phone control socket not available:" << error;
        delete server;
        return;
    }
    qCInfo(lcSim).noquote() << "ringlet-phone control socket:" << server->path();
}

} // namespace sim
