// The control socket of the simulated exchange: ringlet-phone sends its
// command line as one JSON line, the exchange runs it and answers with the
// text to print and an exit code. The socket is per user: in
// $XDG_RUNTIME_DIR/ringlet/ (a private folder), and peers of another uid are
// turned away.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace sim
{

class SimExchange;

struct CommandResult {
    int exitCode = 0; // 0 ok, 1 the exchange refused, 2 usage error
    QString output;
};

// Runs one ringlet-phone command line (without the program name).
CommandResult runCommand(SimExchange &exchange, const QStringList &args);
// Runs one request line of the control socket ({"args":[...]}) and gives
// the answer line ({"exit":N,"output":"..."}, with its line end).
QByteArray handleRequestLine(SimExchange &exchange, const QByteArray &line);

// $XDG_RUNTIME_DIR/ringlet/phone.sock (a private folder under /tmp when
// XDG_RUNTIME_DIR is not set).
QString controlSocketPath();
// Makes the socket's folder (mode 0700) or checks that an existing one is a
// real folder of ours that nobody else can enter.
bool preparePrivateFolder(const QString &folder, QString *error);

class SimControlServer final : public QObject
{
    Q_OBJECT
public:
    SimControlServer(SimExchange *exchange, QObject *parent = nullptr);
    ~SimControlServer() override;

    // Listens on path (controlSocketPath() when empty). Fails when another
    // live server holds it.
    bool listen(const QString &path, QString *error);
    QString path() const { return m_path; }

private:
    void onConnection();

    SimExchange *m_exchange;
    QLocalServer *m_server;
    QString m_path;
};

// Starts the control server of the running program once (failures logged).
void startDefaultControlServer(SimExchange *exchange);

} // namespace sim
