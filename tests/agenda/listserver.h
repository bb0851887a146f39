// Runs list_server.py (the agenda server stand-in) on 127.0.0.1 and a free
// port for one test, and reads back what it received.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ListServer final
{
public:
    ListServer();
    ~ListServer(); // stops the server it started

    bool start(); // false when the server did not report its port within 10 s
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

    // path -> list of responses (see list_server.py); replaces every route.
    void setRoutes(const QJsonObject &routes);
    QList<QJsonObject> requests() const;
    QStringList requestedPaths() const;

    // A port on 127.0.0.1 where nothing listens.
    static int deadPort();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// {"status": status, "body": body}
QJsonObject reply(int status, const QString &body = {});
