// Real ringlet messengers against a receiver served by this test process,
// which plays the running instance: it holds the instance marker and runs the
// hand-over server with a handler of its own.
#include "children.h"
#include "handover/handoverserver.h"
#include "handover/rundir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using handover::HandoverServer;

using testing_children::ended;

// Each test runs the ringlet executable as a messenger, inside a fresh runtime folder, against a
// HandoverServer served by this process.
class MessengerTest final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textArrivesIntact_data();
    void textArrivesIntact();
    void overlongRequestRefusedByTheMessenger();
    void handledOneAtATimeInArrivalOrder();
    void waitsForAnInstanceStillStarting();
    void failsWhenNobodyAnswers();
    void failsWhenTheReceiverEndsFirst();
    void otherUserRefused_data();
    void otherUserRefused();

private:
    QProcess *startMessenger(const QStringList &args);
    std::unique_ptr<HandoverServer> startServer(HandoverServer::Handler handler);
    // Built executables are looked up in the folder named by RINGLET_BIN_DIR.
    static QString bin(const QString &name) { return qEnvironmentVariable("RINGLET_BIN_DIR") + '/' + name; }

    // Owns the temporary runtime folder; resetting it removes the folder and whatever the test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // The private folder inside m_runtime, where the marker is opened and the sockets are created.
    QString m_dir;
    // The descriptor of the held instance marker, or -1 when none is open.
    int m_marker = -1;
    // The texts the handlers received, in the order they were handled.
    QStringList m_received;
};

void MessengerTest::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    // XDG_RUNTIME_DIR points at the new folder so that privateDir() places the private folder
    // inside it, as the check below confirms.
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    std::string error;
    const auto dir = handover::privateDir(&error);
    QVERIFY2(dir, error.c_str());
    m_dir = QString::fromStdString(*dir);
    QVERIFY(m_dir.startsWith(m_runtime->path()));
    m_marker = handover::openMarker(*dir);
    QVERIFY(handover::holdMarker(m_marker)); // this process is "the running instance"
    m_received.clear();
}

void MessengerTest::cleanup()
{
    // Messengers are created as children of this object, so those still running are killed here
    // before the folder is removed.
    testing_children::killAll(this);
    ::close(m_marker);
    m_marker = -1;
    m_runtime.reset();
}

QProcess *MessengerTest::startMessenger(const QStringList &args)
{
    // The process is parented to this test so that cleanup() finds it. Its start is not awaited;
    // callers poll its state instead.
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set explicitly so that the messenger resolves the same private folder as this process.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    process->setProcessEnvironment(env);
    process->start(bin(QStringLiteral("ringlet")), args);
    return process;
}

std::unique_ptr<HandoverServer> MessengerTest::startServer(HandoverServer::Handler handler)
{
    auto server = std::make_unique<HandoverServer>(std::move(handler));
    QString error;
    // A failed listen only produces a warning; the test then fails on its own expectations.
    if (!server->listen(m_dir, &error))
        qWarning() << error;
    return server;
}

void MessengerTest::textArrivesIntact_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // The arguments are joined with nothing between them.
    QTest::newRow("two arguments") << QStringList { "delphi:0123", "456" } << "delphi:0123456";
    QTest::newRow("quoted, with blanks")
        << QStringList { "\"delphi:01 23 45\"", "|4.2" } << "delphi:01 23 45|4.2";
    QTest::newRow("accents and symbols")
        << QStringList { "delphi:p:0612|Zoé €|7" } << "delphi:p:0612|Zoé €|7";
    QTest::newRow("255 characters") << QStringList { QString(255, '9') } << QString(255, '9');
    // 255 characters of two UTF-8 bytes each, 510 bytes in all, still pass, so the limit counts
    // characters.
    QTest::newRow("255 two-byte characters")
        << QStringList { QString(255, QChar(0xE9)) } << QString(255, QChar(0xE9));
}

void MessengerTest::textArrivesIntact()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    auto server = startServer([this](const QString &text) { m_received << text; });
    QProcess *messenger = startMessenger(args);
    QTRY_VERIFY_WITH_TIMEOUT(messenger->state() == QProcess::NotRunning, 10000);
    QCOMPARE(messenger->exitCode(), 0);
    QCOMPARE(m_received, QStringList { expected });
}

void MessengerTest::overlongRequestRefusedByTheMessenger()
{
    auto server = startServer([this](const QString &text) { m_received << text; });
    QProcess *messenger = startMessenger({ "delphi:", QString(249, '1') }); // 7 + 249 = 256
    QVERIFY(ended(messenger, 10000));
    QCOMPARE(messenger->exitCode(), 2);
    QVERIFY2(
        messenger->readAllStandardError().contains("256 characters long; at most 255"), "no clear message");
    // Gives the server time to deliver anything that got through, before checking that nothing
    // did.
    QTest::qWait(100);
    QVERIFY(m_received.isEmpty());
}

void MessengerTest::handledOneAtATimeInArrivalOrder()
{
    // Each handling keeps a nested event loop running for a while, as an open
    // confirmation question does. The first one lets nine more messengers
    // arrive, one after the other.
    constexpr int kCount = 10;
    QList<QProcess *> messengers;
    QStringList problems;
    std::unique_ptr<HandoverServer> server;
    // server is declared before this assignment so the handler can refer to it. The handler runs
    // only after startServer() has returned, once the first messenger connects.
    server = startServer([&](const QString &text) {
        const int index = static_cast<int>(m_received.size());
        m_received << text;
        if (index == 0) {
            for (int i = 1; i < kCount; ++i) {
                messengers << startMessenger({ QStringLiteral("delphi:%1").arg(i) });
                // Waiting until i requests are queued before starting the next messenger fixes the
                // arrival order that the final list is compared with.
                if (!QTest::qWaitFor([&] { return server->waitingCount() == i; }, 10000))
                    problems << QStringLiteral("request %1 did not queue").arg(i);
            }
        }
        QTest::qWait(30); // the question stays open a little
        // The messenger handled just before must have ended by now, so its reply came after its
        // handling and before this one.
        if (index > 0 && !ended(messengers[index - 1], 5000))
            problems << QStringLiteral("messenger %1 still waits after its handling").arg(index - 1);
        // Messengers still queued must keep waiting while the current handling runs.
        for (int later = index + 1; later < messengers.size(); ++later)
            if (messengers[later]->state() == QProcess::NotRunning)
                problems << QStringLiteral("messenger %1 ended during handling %2").arg(later).arg(index);
        if (server->handling() != true)
            problems << "not marked busy";
    });
    messengers << startMessenger({ QStringLiteral("delphi:0") });
    // Ten handlings of at least 30 ms each, plus the messenger start-ups, must finish within 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_received.size(), kCount, 30000);
    for (QProcess *messenger : messengers) {
        QVERIFY(ended(messenger, 5000));
        QCOMPARE(messenger->exitCode(), 0);
    }
    QStringList expected;
    for (int i = 0; i < kCount; ++i)
        expected << QStringLiteral("delphi:%1").arg(i);
    QCOMPARE(m_received, expected);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
}

void MessengerTest::waitsForAnInstanceStillStarting()
{
    // The marker is held but nothing serves the socket yet.
    QProcess *messenger = startMessenger({ "delphi:0123456789" });
    QTest::qWait(700);
    // With the marker held and no socket served, the messenger is still waiting after 700 ms
    // rather than failing.
    QCOMPARE(messenger->state(), QProcess::Running);
    auto server = startServer([this](const QString &text) { m_received << text; });
    QTRY_VERIFY_WITH_TIMEOUT(messenger->state() == QProcess::NotRunning, 10000);
    QCOMPARE(messenger->exitCode(), 0);
    QCOMPARE(m_received, QStringList { "delphi:0123456789" });
}

void MessengerTest::failsWhenNobodyAnswers()
{
    // A socket left by an instance that died (bound, nobody listening).
    const QByteArray stale = QFile::encodeName(m_dir + "/99999.sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {
    };
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, stale.constData(), sizeof address.sun_path);
    // The socket is bound but never listened on, so connects to it are refused while its file
    // stays in the folder.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    QElapsedTimer clock;
    clock.start();
    QProcess *messenger = startMessenger({ "delphi:0123456789" });
    // fd is closed only after the messenger ends, so the socket stays bound through all its
    // attempts.
    QVERIFY(ended(messenger, 15000));
    ::close(fd);
    QCOMPARE(messenger->exitCode(), 1);
    QVERIFY(messenger->readAllStandardError().contains("no running Ringlet instance answered"));
    // The messenger must keep trying for at least 4 s before it fails with exit code 1.
    QVERIFY2(clock.elapsed() >= 4000, "gave up before the few seconds an instance may take to start");
}

void MessengerTest::failsWhenTheReceiverEndsFirst()
{
    // Something serves our socket, reads the request and goes away unanswered.
    QLocalServer server;
    // The lock and the socket path both use this process's id.
    const int lock = handover::claimInstance(m_dir.toStdString(), ::getpid());
    QVERIFY(
        server.listen(QString::fromStdString(handover::instanceSocketPath(m_dir.toStdString(), ::getpid()))));
    connect(&server, &QLocalServer::newConnection, this, [&server] {
        QLocalSocket *socket = server.nextPendingConnection();
        // Each request is read and then the connection is aborted without a reply.
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->abort();
        });
    });
    QProcess *messenger = startMessenger({ "delphi:0123456789" });
    QTRY_VERIFY_WITH_TIMEOUT(messenger->state() == QProcess::NotRunning, 10000);
    QCOMPARE(messenger->exitCode(), 1);
    QVERIFY(messenger->readAllStandardError().contains("ended before it had handled"));
    ::close(lock);
}

void MessengerTest::otherUserRefused_data()
{
    QTest::addColumn<bool>("permissionsOpened");
    QTest::addColumn<QString>("expected");
    // Only the runtime folder is opened, so the private folder still shuts out the other user and
    // the connect fails.
    QTest::newRow("socket permissions") << false << "connect: Permission denied";
    // Should the folder ever be opened up, the peer check still refuses.
    QTest::newRow("peer user check") << true << "status 4";
}

void MessengerTest::otherUserRefused()
{
    QFETCH(bool, permissionsOpened);
    QFETCH(QString, expected);
    if (::geteuid() != 0)
        QSKIP("needs root to run the probe as another user");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");
    auto server = startServer([this](const QString &text) { m_received << text; });
    QVERIFY(!server->socketPath().isEmpty());
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(server->socketPath()).constData(), &st), 0);
    // The socket is created with access for its owner only.
    QCOMPARE(st.st_mode & 0777, 0700u);
    // Opening everything lets the connect through, so the reply status comes from the server's own
    // check.
    if (permissionsOpened) {
        ::chmod(QFile::encodeName(m_runtime->path()).constData(), 0755);
        ::chmod(QFile::encodeName(m_dir).constData(), 0755);
        ::chmod(QFile::encodeName(server->socketPath()).constData(), 0777);
    } else {
        ::chmod(QFile::encodeName(m_runtime->path()).constData(), 0755); // only our own folder stays shut
    }
    QProcess probe;
    // setpriv runs the probe with user and group 65534 and no supplementary groups, so the
    // connection comes from a user other than the server's.
    probe.start(QStringLiteral("setpriv"),
        { "--reuid=65534", "--regid=65534", "--clear-groups", bin("handover_probe"), server->socketPath(),
            "delphi:0123456789" });
    QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 10000);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expected);
    // A short wait lets any request that got through reach the handler before checking that none
    // did.
    QTest::qWait(50);
    QVERIFY(m_received.isEmpty());
}

// No GUI application object is needed for sockets and processes.
QTEST_GUILESS_MAIN(MessengerTest)
#include "messenger_test.moc"
