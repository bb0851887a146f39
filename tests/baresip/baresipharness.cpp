/*
 * Starts real baresip processes for tests and drives their control port as a far end.
 * BaresipPhone::start picks random free loopback ports, then launch() writes a config and an
 * accounts file into a temporary folder that serves both as HOME and as the -f folder, runs
 * baresip with its output in baresip.log, and waits until the control port takes a connection.
 * stop() and kill() end the process by signalling its PID. FarEnd feeds each read from its socket
 * to a netstring reader and sorts the decoded frames into event and reply lists. command() and
 * waitEvent() scan those lists through spinUntil, because readyRead, and so read(), only runs
 * while the event loop is being processed.
 */
#include "baresipharness.h"

#include "baresip/ctrlcommand.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_baresip
{

namespace
{

bool portFree(quint16 port)
{
    for (int type : { SOCK_STREAM, SOCK_DGRAM }) {
        const int fd = ::socket(AF_INET, type, 0);
        // Failing to create a socket is treated as a taken port.
        if (fd < 0)
            return false;
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// A free port p (and p+1 when span is 2: baresip also listens for TLS on SIP port + 1).
quint16 freePort(int span, const QList<quint16> &taken)
{
    // Up to 1000 random tries in 20000 to 29999 (bounded() excludes the upper end). For span 2
    // both p and p+1 must be free and outside taken, which lists ports chosen earlier in the same
    // start() that nothing has bound yet. Returns 0 when every try fails.
    for (int i = 0; i < 1000; ++i) {
        const auto p = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 30000));
        bool ok = true;
        for (int k = 0; k < span && ok; ++k)
            ok = !taken.contains(p + k) && portFree(p + k);
        if (ok)
            return p;
    }
    return 0;
}

} // namespace

bool spinUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // pred() is checked before the deadline, so a predicate that already holds returns true even
    // with a timeout of 0. Each pass handles events for up to 20 ms, then sleeps 2 ms.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

BaresipPhone::BaresipPhone() = default;

BaresipPhone::~BaresipPhone()
{
    stop();
}

QString BaresipPhone::uri(const QString &user) const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(m_sip);
}

QString BaresipPhone::aor() const
{
    return uri(m_options.user);
}

bool BaresipPhone::start(const PhoneOptions &options)
{
    m_options = options;
    // Three attempts, each with a new folder (replacing the unique_ptr deletes the previous one)
    // and new ports. A folder that cannot be created or a port search that finds nothing ends
    // start() at once, with no further attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_sip = freePort(2, {});
        // The control and console ports are kept off the SIP port and SIP port + 1 that freePort
        // just chose.
        m_ctrl = freePort(1, { m_sip, quint16(m_sip + 1) });
        m_cons = freePort(1, { m_sip, quint16(m_sip + 1), m_ctrl });
        if (!m_sip || !m_ctrl || !m_cons)
            return false;
        if (launch())
            return true;
        stop(); // a port was taken in between: try others
    }
    return false;
}

bool BaresipPhone::launch()
{
    const QString dir = m_dir->path();
    // Each arg() fills the lowest remaining placeholder in all its places, so the user fills both
    // %4 occurrences and the play and alert devices are named after it.
    QString config = QStringLiteral("poll_method\t\tepoll\n"
                                    "sip_listen\t\t127.0.0.1:%1\n"
                                    "net_interface\t\t127.0.0.1\n"
                                    "dns_server\t\t127.0.0.1:53\n"
                                    "call_local_timeout\t%2\n"
                                    "call_max_calls\t\t%3\n"
                                    "audio_path\t\t/usr/share/baresip\n"
                                    "audio_source\t\tausine,440\n"
                                    "ausrc_srate\t\t48000\n"
                                    "ausrc_channels\t\t2\n"
                                    "audio_player\t\taubridge,play%4\n"
                                    "audio_alert\t\taubridge,alert%4\n"
                                    "module_path\t\t/usr/lib/baresip/modules\n"
                                    "module\t\t\tg711.so\n"
                                    "module\t\t\tausine.so\n"
                                    "module\t\t\taubridge.so\n"
                                    "module_tmp\t\taccount.so\n"
                                    "module_app\t\tmenu.so\n"
                                    "module_app\t\tctrl_tcp.so\n"
                                    "ctrl_tcp_listen\t\t127.0.0.1:%5\n"
                                    "menu_bell\t\tno\n")
                         .arg(m_sip)
                         .arg(m_options.localTimeout)
                         .arg(m_options.callMaxCalls)
                         .arg(m_options.user)
                         .arg(m_ctrl);
    // The console module and its UDP port are only added on request; pressKeys() sends to that
    // port.
    if (m_options.console)
        config += QStringLiteral("module\t\t\tcons.so\ncons_listen\t\t127.0.0.1:%1\n").arg(m_cons);
    const quint16 accountPort = m_options.accountPort ? m_options.accountPort : m_sip;
    QString account = QStringLiteral("<sip:%1@127.0.0.1:%2>;regint=0\n").arg(m_options.user).arg(accountPort);
    if (!m_options.displayName.isEmpty())
        account = QStringLiteral("\"%1\" ").arg(m_options.displayName) + account;
    for (const auto &[name, text] :
        { std::pair { QStringLiteral("config"), config }, { QStringLiteral("accounts"), account } }) {
        QFile f(dir + u'/' + name);
        // A short write counts as failure just like a failed open.
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) != text.toUtf8().size())
            return false;
    }
    // an empty or missing config would make baresip listen beyond loopback: check before starting
    QFile check(dir + QStringLiteral("/config"));
    if (!check.open(QIODevice::ReadOnly)
        || !check.readAll().contains(QStringLiteral("sip_listen\t\t127.0.0.1:%1\n").arg(m_sip).toUtf8()))
        return false;

    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    m_process->setProcessEnvironment(env);
    // stderr is merged into stdout and both go to baresip.log, which log() reads back.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(dir + QStringLiteral("/baresip.log"));
    m_process->start(QStringLiteral("baresip"),
        { QStringLiteral("-f"), dir, QStringLiteral("-t"), QStringLiteral("600") });
    if (!m_process->waitForStarted(5000))
        return false;
    // ready once the control port accepts; leave it at once (one client at a time)
    QDeadlineTimer deadline(5000);
    // Polling stops early if baresip exits; each probe waits up to 200 ms and 30 ms pass between
    // probes, for at most 5 s in all.
    while (!deadline.hasExpired() && running()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_ctrl);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(30);
    }
    return false;
}

bool BaresipPhone::restart()
{
    // Keeps the folder, ports and options of the last start(); launch() rewrites the config files
    // from them. Without a prior start() there is no folder and the result is false.
    stop();
    return m_dir && launch();
}

bool BaresipPhone::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 BaresipPhone::pid() const
{
    // 0 when there is no process or it has exited.
    return running() ? m_process->processId() : 0;
}

void BaresipPhone::stop()
{
    // Waits up to 3 s, then 2 s, then 2 s after SIGKILL. The QProcess is released whether or not
    // the process was running, and even if the last wait timed out.
    if (!m_process)
        return;
    if (running()) {
        const pid_t pid = static_cast<pid_t>(m_process->processId());
        ::kill(pid, SIGTERM); // graceful: baresip may wait for SIP transactions
        if (!m_process->waitForFinished(3000)) {
            ::kill(pid, SIGTERM); // a second signal ends it at once
            if (!m_process->waitForFinished(2000)) {
                ::kill(pid, SIGKILL);
                m_process->waitForFinished(2000);
            }
        }
    }
    m_process.reset();
}

void BaresipPhone::kill()
{
    // When the process has already exited nothing is done here and the QProcess stays until stop()
    // or restart().
    if (!running())
        return;
    ::kill(static_cast<pid_t>(m_process->processId()), SIGKILL);
    m_process->waitForFinished(3000);
    m_process.reset();
}

QString BaresipPhone::log() const
{
    // Empty before the first start(); the whole file is read anew on each call.
    if (!m_dir)
        return {};
    QFile f(m_dir->path() + QStringLiteral("/baresip.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void BaresipPhone::pressKeys(const QByteArray &keys) const
{
    QUdpSocket udp;
    // One datagram; nothing waits for baresip to act on the keys.
    udp.writeDatagram(keys, QHostAddress::LocalHost, m_cons);
    udp.waitForBytesWritten(1000);
}

FarEnd::FarEnd() = default;

FarEnd::~FarEnd() = default;

bool FarEnd::connectTo(quint16 port)
{
    // Any earlier socket is replaced. The readyRead handler only fires while the event loop runs,
    // as in spinUntil().
    m_socket = std::make_unique<QTcpSocket>();
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { read(); });
    m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    return m_socket->waitForConnected(3000);
}

void FarEnd::read()
{
    // The reader keeps partial frames between calls, so a frame split over two reads is decoded
    // once complete. Messages that are neither events nor responses are dropped.
    m_reader.feed(m_socket->readAll());
    while (auto frame = m_reader.next()) {
        const baresip::CtrlMessage m = baresip::parseCtrlMessage(*frame);
        if (m.kind == baresip::CtrlMessage::Kind::Event)
            m_events.append(m.event);
        else if (m.kind == baresip::CtrlMessage::Kind::Response)
            m_replies.append(m.response);
    }
}

std::optional<baresip::CtrlResponse> FarEnd::command(
    const QString &command, const std::optional<QString> &params, int timeoutMs)
{
    // Tokens "far1", "far2"... are unique per FarEnd; the counter advances even when encoding
    // fails.
    const QString token = QStringLiteral("far%1").arg(m_next++);
    const auto frame = baresip::encodeCommand(command, params, token);
    if (!frame || !m_socket)
        return std::nullopt;
    m_socket->write(*frame);
    std::optional<baresip::CtrlResponse> reply;
    // The spinUntil() result is not needed: reply stays empty on timeout. Replies are never
    // removed, but unique tokens keep an old reply from matching.
    spinUntil(
        [&] {
            for (const auto &r : std::as_const(m_replies)) {
                if (r.token == token) {
                    reply = r;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return reply;
}

std::optional<baresip::CtrlEvent> FarEnd::waitEvent(
    const QString &type, const QString &id, int timeoutMs, qsizetype since)
{
    std::optional<baresip::CtrlEvent> found;
    spinUntil(
        [&] {
            // The scan restarts from since on every pass, so an event that came in after mark()
            // but before this call is found too; the first match wins.
            for (qsizetype i = since; i < m_events.size(); ++i) {
                const auto &e = m_events.at(i);
                if (e.type == type && (id.isEmpty() || e.id == id)) {
                    found = e;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace testing_baresip
