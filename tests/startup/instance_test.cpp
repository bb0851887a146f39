// The real ringlet: full instances (offscreen) and messengers, end to end.
// The requests carry nothing to dial (only dots after the scheme), so the
// running instance takes them through its whole handling without asking a
// question; the instance's hand-over log shows each text as it arrived.
#include "../handover/children.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace
{

// A request that differs by its number of dots and decodes to nothing.
QString emptyRequest(int dots)
{
    // "delphi:" is 7 characters, so the text is 7 + dots characters long.
    return QStringLiteral("delphi:") + QString(dots, QLatin1Char('.'));
}

} // namespace

using testing_children::ended;

// Each test starts real ringlet processes whose runtime folder, home and settings live under
// m_root. Each instance's stderr is collected in m_logs, and the log checks read it there.
class InstanceTest final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestsAtTheLengthLimit();
    void tenConcurrentMessengersAllAnsweredOneAtATime();
    void killedInstanceReplacedByANewOneThatServesCleanly();
    void secondInstanceRunsBeside_data();
    void secondInstanceRunsBeside();
    void stopSignalClosesTheWindowAndSavesSettings_data();
    void stopSignalClosesTheWindowAndSavesSettings();

private:
    QProcess *startInstance();
    QProcess *startMessenger(const QStringList &args);
    int runMessenger(const QStringList &args, QByteArray *stderrText = nullptr);
    QString logOf(QProcess *instance);
    bool waitServing(QProcess *instance);
    bool logShows(QProcess *instance, const QString &text);
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_ringlet;
    // Each instance's stderr as gathered so far. Reading stderr drains it, so every read is
    // appended here.
    QHash<QProcess *, QString> m_logs;
};

void InstanceTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    for (const char *sub : { "runtime", "home", "app" })
        QVERIFY(QDir(m_root->path()).mkdir(sub));
    // The runtime folder is made owner-only, the mode the protocol tests require before privateDir
    // uses the folder instead of the /tmp fallback.
    QFile::setPermissions(
        m_root->path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A copy of the launcher, so its settings file is written here.
    const QString bin = qEnvironmentVariable("RINGLET_BIN_DIR");
    const QString app = m_root->path() + "/app";
    m_ringlet = app + "/ringlet";
    QVERIFY(QFile::copy(bin + "/ringlet", m_ringlet));
    for (const char *library : { "libringlet_gui.so", "libringlet_core.so" })
        QVERIFY(QFile::link(bin + '/' + library, app + '/' + library));
    m_logs.clear();
}

void InstanceTest::cleanup()
{
    // killAll ends any child still running before the folder it uses is deleted.
    testing_children::killAll(this);
    m_root.reset();
}

QProcessEnvironment InstanceTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_root->path() + "/runtime");
    env.insert("HOME", m_root->path() + "/home");
    env.insert("XDG_CONFIG_HOME", m_root->path() + "/home/.config");
    // offscreen needs no display. The logging rule turns on the handover info lines that
    // waitServing and logShows look for.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "ringlet.handover.info=true");
    return env;
}

QProcess *InstanceTest::startInstance()
{
    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment());
    // stderr is appended to m_logs as it arrives, so nothing read by this slot is lost to the log
    // checks.
    connect(process, &QProcess::readyReadStandardError, this,
        [this, process] { m_logs[process] += QString::fromUtf8(process->readAllStandardError()); });
    process->start(m_ringlet, {});
    return process;
}

QProcess *InstanceTest::startMessenger(const QStringList &args)
{
    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment());
    process->start(m_ringlet, args);
    return process;
}

int InstanceTest::runMessenger(const QStringList &args, QByteArray *stderrText)
{
    QProcess *messenger = startMessenger(args);
    // The instances answer from their own processes: a blocking wait is fine.
    if (!ended(messenger, 15000))
        return -1;
    if (stderrText)
        *stderrText = messenger->readAllStandardError();
    // A timeout or a crash gives -1, which cannot be confused with an exit code.
    return messenger->exitStatus() == QProcess::NormalExit ? messenger->exitCode() : -1;
}

QString InstanceTest::logOf(QProcess *instance)
{
    // Unread stderr is pulled in before returning, because qWaitFor may poll between readyRead
    // signals.
    m_logs[instance] += QString::fromUtf8(instance->readAllStandardError());
    return m_logs.value(instance);
}

bool InstanceTest::waitServing(QProcess *instance)
{
    return QTest::qWaitFor([&] { return logOf(instance).contains("serving dial requests on"); }, 15000);
}

bool InstanceTest::logShows(QProcess *instance, const QString &text)
{
    return QTest::qWaitFor([&] { return logOf(instance).contains(text); }, 5000);
}

void InstanceTest::requestsAtTheLengthLimit()
{
    QProcess *instance = startInstance();
    QVERIFY(waitServing(instance));

    // 7 + 248 = 255 characters, the longest request accepted.
    const QString longest = emptyRequest(248); // 255 characters
    QCOMPARE(runMessenger({ longest }), 0);
    QVERIFY(logShows(instance, "handling request: " + longest + '\n'));
    QVERIFY(logShows(instance, "request handled: " + longest + '\n'));

    QByteArray error;
    // 249 dots make 256 characters: the messenger exits with 2 and names the length, and the
    // request never reaches the instance.
    QCOMPARE(runMessenger({ emptyRequest(249) }, &error), 2);
    QVERIFY(error.contains("256 characters long; at most 255"));
    // After 100 ms, a request that did get through would show in the log.
    QTest::qWait(100);
    QVERIFY(!logOf(instance).contains(emptyRequest(249)));
}

void InstanceTest::tenConcurrentMessengersAllAnsweredOneAtATime()
{
    QProcess *instance = startInstance();
    QVERIFY(waitServing(instance));
    QList<QProcess *> messengers;
    for (int i = 1; i <= 10; ++i)
        messengers << startMessenger({ emptyRequest(i) });
    for (QProcess *messenger : messengers) {
        QVERIFY(ended(messenger, 15000));
        QCOMPARE(messenger->exitCode(), 0);
    }
    // Each handled exactly once, and each handling over before the next begins.
    QVERIFY(QTest::qWaitFor([&] { return logOf(instance).count("request handled: ") == 10; }, 5000));
    // Each match yields "h" or "r" plus the request text, so ten requests give twenty entries.
    const QRegularExpression line(QStringLiteral("(handling request|request handled): (delphi:\\.+)\n"));
    QStringList sequence;
    for (const auto &match : line.globalMatch(logOf(instance)))
        sequence << match.captured(1).left(1) + match.captured(2);
    QCOMPARE(sequence.size(), 20);
    QSet<QString> seen;
    // Each handling must be followed directly by its own "handled" line, so no two handlings
    // overlap. Ten distinct texts mean each was handled once.
    for (int k = 0; k < sequence.size(); k += 2) {
        QCOMPARE(sequence[k].left(1), QStringLiteral("h"));
        QCOMPARE(sequence[k + 1], QStringLiteral("r") + sequence[k].mid(1));
        seen.insert(sequence[k].mid(1));
    }
    QCOMPARE(seen.size(), 10);
}

void InstanceTest::killedInstanceReplacedByANewOneThatServesCleanly()
{
    QProcess *first = startInstance();
    QVERIFY(waitServing(first));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(ended(first, 5000));
    const QDir folder(m_root->path() + "/runtime/ringlet");
    QCOMPARE(folder.entryList({ "[0-9]*.sock" }, QDir::System).size(), 1); // left behind

    QProcess *second = startInstance();
    QVERIFY(waitServing(second));
    // Starting the second instance removed the dead one's socket: only the second's socket and
    // lock are left, beside instance.lock.
    const QStringList sockets = folder.entryList({ "[0-9]*.sock" }, QDir::System);
    QCOMPARE(sockets, QStringList { QStringLiteral("%1.sock").arg(second->processId()) });
    QCOMPARE(folder.entryList({ "[0-9]*.lock", "instance.lock" }, QDir::Files),
        (QStringList { QStringLiteral("%1.lock").arg(second->processId()), "instance.lock" }));
    QCOMPARE(runMessenger({ emptyRequest(3) }), 0);
    QVERIFY(logShows(second, "request handled: " + emptyRequest(3)));
}

void InstanceTest::secondInstanceRunsBeside_data()
{
    QTest::addColumn<bool>("firstEndsFirst");
    QTest::newRow("the first ends first") << true;
    QTest::newRow("the second ends first") << false;
}

void InstanceTest::secondInstanceRunsBeside()
{
    QFETCH(bool, firstEndsFirst);
    QProcess *first = startInstance();
    QVERIFY(waitServing(first));
    // Started with no arguments, the second process is a full instance and stays running.
    QProcess *second = startInstance(); // no arguments: a full instance beside the first
    QVERIFY(waitServing(second));
    QCOMPARE(second->state(), QProcess::Running);

    // With two instances running, the request reaches the first, whose socket is the older one.
    QCOMPARE(runMessenger({ emptyRequest(1) }), 0);
    QVERIFY(logShows(first, "request handled: " + emptyRequest(1) + '\n'));

    QProcess *ending = firstEndsFirst ? first : second;
    QProcess *staying = firstEndsFirst ? second : first;
    // Whichever instance ends, the next request must be served by the one that stays.
    ending->terminate();
    QVERIFY(ended(ending, 10000));
    QCOMPARE(runMessenger({ emptyRequest(2) }), 0);
    QVERIFY(logShows(staying, "request handled: " + emptyRequest(2) + '\n'));
    QCOMPARE(staying->state(), QProcess::Running);
}

void InstanceTest::stopSignalClosesTheWindowAndSavesSettings_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void InstanceTest::stopSignalClosesTheWindowAndSavesSettings()
{
    QFETCH(int, signalNumber);
    QProcess *instance = startInstance();
    QVERIFY(waitServing(instance));
    // The settings file sits beside the copied launcher and is missing before the signal, so
    // finding it afterwards shows that shutdown wrote it.
    const QString settings = m_root->path() + "/app/ringlet.ini";
    QVERIFY(!QFile::exists(settings));
    ::kill(static_cast<pid_t>(instance->processId()), signalNumber);
    QVERIFY(ended(instance, 10000));
    // A normal exit with code 0 shows the signal led to an orderly quit, not a kill.
    QCOMPARE(instance->exitStatus(), QProcess::NormalExit);
    QCOMPARE(instance->exitCode(), 0);
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("[MainForm]") || content.contains("[Form1]"));
    QVERIFY(content.contains("[Form1]"));
    // The instance's files are gone with it.
    QCOMPARE(
        QDir(m_root->path() + "/runtime/ringlet").entryList({ "[0-9]*.sock" }, QDir::System), QStringList());
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "instance_test.moc"
