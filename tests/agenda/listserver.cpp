/*
 * Runs a python3 script as a child process that serves HTTP from a routes file and logs each
 * request it gets. Both files live in a temporary folder. The constructor writes an empty routes
 * file so one exists before start(). start() launches the script and takes the port from its first
 * stdout line. setRoutes() may rewrite the routes at any time, and requests() parses the log one
 * JSON object per line.
 */
#include "listserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

ListServer::ListServer()
{
    setRoutes({});
}

ListServer::~ListServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill(); // by its own PID
        m_process.waitForFinished(5000);
    }
}

bool ListServer::start()
{
    // If RINGLET_SOURCE_DIR is unset, the path becomes "/tests/agenda/list_server.py".
    const QString script
        = qEnvironmentVariable("RINGLET_SOURCE_DIR") + QStringLiteral("/tests/agenda/list_server.py");
    // Only stdout is read for the port; the script's stderr goes to the test's own stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
        { script, m_dir.filePath(QStringLiteral("routes.json")), m_dir.filePath(QStringLiteral("log")) });
    if (!m_process.waitForStarted(10000))
        return false;
    // Each wait may take up to 10 s, so a line that arrives in pieces can take longer than 10 s in
    // all.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return false;
    }
    // A line that is not a number gives 0, so start() returns false.
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

void ListServer::setRoutes(const QJsonObject &routes)
{
    QFile file(m_dir.filePath(QStringLiteral("routes.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(routes).toJson());
}

QList<QJsonObject> ListServer::requests() const
{
    QList<QJsonObject> out;
    QFile file(m_dir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Blank lines, including the one after the last newline, are skipped. A line that is not a
    // JSON object becomes an empty object.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

QStringList ListServer::requestedPaths() const
{
    QStringList out;
    for (const QJsonObject &request : requests())
        out.append(request.value(QStringLiteral("path")).toString());
    return out;
}

int ListServer::deadPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port, which is read back before probe closes it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

QJsonObject reply(int status, const QString &body)
{
    return QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("body"), body } };
}
