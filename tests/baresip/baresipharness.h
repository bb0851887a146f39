// Test fixtures: real baresip processes on loopback, each in its own config
// folder on free ports, started and stopped by PID; and a control-port
// client that plays the far end.
#pragma once

#include "baresip/ctrlmessage.h"
#include "baresip/netstring.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTcpSocket;

namespace testing_baresip
{

// Runs the event loop until pred() holds or timeoutMs passed.
bool spinUntil(const std::function<bool()> &pred, int timeoutMs);

struct PhoneOptions {
    QString user = QStringLiteral("201");
    QString displayName; // sent as the caller's name
    int callMaxCalls = 4;
    int localTimeout = 30; // ring time-out (s)
    bool console = false; // baresip's own console on UDP: acting "at the phone"
    // Port of the account's address (0: the phone's own). baresip dials a
    // short number at its account's host and port.
    quint16 accountPort = 0;
};

class BaresipPhone final
{
public:
    BaresipPhone();
    ~BaresipPhone(); // stops the process if it still runs
    BaresipPhone(const BaresipPhone &) = delete;
    BaresipPhone &operator=(const BaresipPhone &) = delete;

    // Writes the config folder and starts baresip; true once its control port accepts.
    bool start(const PhoneOptions &options = {});
    // The same process again on the same ports (after stop or kill).
    bool restart();
    void stop(); // SIGTERM, then a second SIGTERM, then SIGKILL; waits for the exit
    void kill(); // SIGKILL, as a crash would
    bool running() const;
    qint64 pid() const;

    quint16 sipPort() const { return m_sip; }
    quint16 ctrlPort() const { return m_ctrl; }
    quint16 consolePort() const { return m_cons; }
    QString aor() const; // sip:USER@127.0.0.1:PORT
    QString uri(const QString &user) const;
    QString log() const; // what baresip printed

    // Sends keys to baresip's console (PhoneOptions::console): "a" answers, "b" hangs up.
    void pressKeys(const QByteArray &keys) const;

private:
    bool launch();

    PhoneOptions m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_sip = 0;
    quint16 m_ctrl = 0;
    quint16 m_cons = 0;
};

// A control-port client for the far end, driven from the test's thread.
class FarEnd final
{
public:
    FarEnd();
    ~FarEnd();
    bool connectTo(quint16 port);
    // Sends one command and waits for its reply.
    std::optional<baresip::CtrlResponse> command(
        const QString &command, const std::optional<QString> &params = std::nullopt, int timeoutMs = 5000);
    // The first event since mark (an index from mark()) of this type and call
    // id (empty: any), waited for up to timeoutMs.
    std::optional<baresip::CtrlEvent> waitEvent(
        const QString &type, const QString &id = {}, int timeoutMs = 5000, qsizetype since = 0);
    qsizetype mark() const { return m_events.size(); }
    QList<baresip::CtrlEvent> events() const { return m_events; }

private:
    void read();

    std::unique_ptr<QTcpSocket> m_socket;
    baresip::NetstringReader m_reader;
    QList<baresip::CtrlEvent> m_events;
    QList<baresip::CtrlResponse> m_replies;
    int m_next = 1;
};

} // namespace testing_baresip
