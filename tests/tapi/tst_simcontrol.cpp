// The exchange's commands, its control socket and the ringlet-phone tool.
#include "linefixture.h"
#include "simexchange/simcontrol.h"
#include "tapi/tapiconst.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tapi;

namespace
{

// Exit code -1 means the tool did not start or was killed after waiting too long.
struct PhoneResult {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestSimControl final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void commandErrors_data();
    void commandErrors();
    void phoneRoundTrip();
    void phoneWithoutExchange();
    void privateFolder();

private:
    // Runs the built tool without blocking this thread's event loop (the
    // server it talks to lives here).
    PhoneResult phone(const QStringList &args);

    // Holds the runtime folder for the whole test case. Both the server and the tool resolve the
    // default socket under it.
    QTemporaryDir m_runtime;
};

void TestSimControl::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // This is set before any test, and the tool started by QProcess inherits it, so both sides
    // agree on the socket path.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

PhoneResult TestSimControl::phone(const QStringList &args)
{
    QProcess p;
    // The tool is looked up in the folder named by RINGLET_BIN_DIR.
    p.start(qEnvironmentVariable("RINGLET_BIN_DIR") + "/ringlet-phone", args);
    PhoneResult r;
    if (!p.waitForStarted(5000))
        return r;
    bool done = false;
    // Waiting through qWaitFor keeps this thread's event loop turning, so the server living here
    // can answer the tool. A blocking waitForFinished would stall it.
    connect(&p, &QProcess::finished, this, [&] { done = true; });
    // After 10 s without an end the tool is killed, and the result keeps exit code -1.
    if (!QTest::qWaitFor([&] { return done; }, 10000)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

void TestSimControl::commands_data()
{
    // Each row runs its commands in turn against a fresh exchange with desks A and B.
    QTest::addColumn<QStringList>("script"); // commands separated by ";"
    // Calls are listed in the exchange's order and joined by ','. An empty string means no call
    // remains.
    QTest::addColumn<QString>("states"); // "id STATE" of the calls afterwards
    QTest::newRow("ring") << QStringList { "ring 0611 Dupont --to 0499" } << "1 OFFERING";
    QTest::newRow("pickup the latest ringing")
        << QStringList { "ring 0611", "ring 0622", "pickup" } << "1 OFFERING,2 CONNECTED";
    QTest::newRow("pickup by id") << QStringList { "ring 0611", "ring 0622", "pickup 1" }
                                  << "1 CONNECTED,2 OFFERING";
    QTest::newRow("hold and unhold at the desk") << QStringList { "ring 0611", "pickup", "hold", "ring 0622",
        "pickup 2", "unhold" } << "1 CONNECTED,2 CONNECTED";
    QTest::newRow("far end hangs up") << QStringList { "ring 0611", "pickup", "hangup" } << "1 DISCONNECTED";
    // A hangup at the desk leaves no call listed, while a hangup by the far end leaves the call
    // DISCONNECTED.
    QTest::newRow("desk hangs up") << QStringList { "ring 0611", "pickup", "hangup --desk" } << "";
    QTest::newRow("fail busy") << QStringList { "dial 0123", "fail busy" } << "1 DISCONNECTED";
    QTest::newRow("fail by value, other line")
        << QStringList { "--line desk b ring 1", "--line=Desk B fail 0x1000" } << "1 DISCONNECTED";
    QTest::newRow("desk dials, far end answers") << QStringList { "dial 0123", "pickup" } << "1 CONNECTED";
}

void TestSimControl::commands()
{
    QFETCH(QStringList, script);
    QFETCH(QString, states);
    sim::SimExchange ex;
    ex.deskIdleDelay = -1;
    ex.addDesk("Desk A");
    ex.addDesk("Desk B");
    for (const QString &command : script) {
        // Splitting on spaces cuts a two-word line name apart, and the branches below join it
        // again.
        QStringList args = command.split(' ');
        // For example, "--line desk b ring 1" becomes "--line", "desk b", "ring", "1".
        if (args.first() == "--line" && args.value(1) == "desk") { // "--line desk b ..." is one name
            args[1] = args[1] + ' ' + args[2];
            args.removeAt(2);
        } else if (args.first().startsWith("--line=")) {
            // For example, "--line=Desk B fail 0x1000" becomes "--line=Desk B", "fail", "0x1000".
            args[0] += ' ' + args[1];
            args.removeAt(1);
        }
        const sim::CommandResult r = sim::runCommand(ex, args);
        // Every command of a row must succeed. Its output is shown when one fails.
        QVERIFY2(r.exitCode == 0, qPrintable(command + ": " + r.output));
    }
    QStringList seen;
    for (const ProviderCallSnapshot &s : ex.calls())
        seen << QString::number(s.id) + ' ' + callStateText(s.state);
    QCOMPARE(seen.join(','), states);
}

void TestSimControl::commandErrors_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // In these rows, malformed commands give exit code 2, well-formed commands that find nothing
    // to act on give 1, and accepted faults give 0.
    QTest::newRow("unknown command") << "frobnicate" << 2 << "unknown command \"frobnicate\"";
    QTest::newRow("nothing to pick up") << "pickup" << 1 << "no call on Desk A fits";
    QTest::newRow("no such call") << "hangup 42" << 1 << "no current call 42";
    QTest::newRow("bad mode") << "fail sideways" << 2 << "fail MODE [ID]: unknown mode \"sideways\"";
    QTest::newRow("bad origin") << "ring 1 --origin sideways" << 2 << "unknown origin sideways";
    QTest::newRow("option without value") << "ring --from" << 2 << "--from needs a value";
    QTest::newRow("unknown line") << "--line Nowhere calls" << 1 << "no simulated line is called \"Nowhere\"";
    QTest::newRow("bad fault") << "fault refuse sideways" << 2 << "fault refuse KIND";
    QTest::newRow("fault kind") << "fault refuse answer LINEERR_RESOURCEUNAVAIL" << 0
                                << "next lineAnswer refused with LINEERR_RESOURCEUNAVAIL";
    QTest::newRow("fault delay") << "fault delay lineDrop never" << 0 << "next lineDrop gets no reply";
}

void TestSimControl::commandErrors()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    sim::SimExchange ex;
    ex.addDesk("Desk A");
    const sim::CommandResult r = sim::runCommand(ex, command.split(' '));
    QCOMPARE(r.exitCode, exitCode);
    // Only the start of the output is compared, so any text after it may vary.
    QVERIFY2(r.output.startsWith(output), qPrintable(r.output));
}

void TestSimControl::phoneRoundTrip()
{
    LineFixture f;
    // The server runs on the fixture's exchange, so calls rung by the tool reach the open line.
    sim::SimControlServer server(&f.exchange);
    QString error;
    // With an empty path the server takes its default place under XDG_RUNTIME_DIR, which is
    // checked next.
    QVERIFY2(server.listen({}, &error), qPrintable(error));
    QCOMPARE(server.path(), m_runtime.path() + "/ringlet/phone.sock");
    // The ringlet folder must be readable neither by the group nor by others.
    QCOMPARE(QFileInfo(m_runtime.path() + "/ringlet").permissions() & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());

    PhoneResult r = phone({ "ring", "--from", "0611223344", "--from-name", "Dupont Jean", "--to",
        "0499000111", "--to-name", "Accueil" });
    QCOMPARE(r.exitCode, 0);
    // The tool prints the new call's id. It is the first call of this exchange, so the id is 1.
    QCOMPARE(r.out, QStringLiteral("call 1\n"));
    // The call reaches the line asynchronously, hence QTRY.
    QTRY_COMPARE(f.line->CallCount(), 1);
    TTapiCall *call = f.line->CallAt(0);
    QCOMPARE(call->CallerID().Name, QStringLiteral("Dupont Jean"));
    QCOMPARE(call->CalledID().Number, QStringLiteral("0499000111"));

    r = phone({ "calls" });
    QCOMPARE(r.exitCode, 0);
    // The fields are tab-separated: id, state, direction, then caller and called numbers with
    // their names.
    QVERIFY2(r.out.startsWith("1\tOFFERING\tin\tfrom 0611223344 (Dupont Jean)\tto 0499000111 (Accueil)"),
        qPrintable(r.out));

    // The call is answered through the line, so the answer's reply is the last entry of the log.
    call->Answer();
    r = phone({ "log" });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(
        r.out.contains(QRegularExpression(R"(Desk A  #\d+ lineAnswer call=1 -> ok\n$)")), qPrintable(r.out));

    // The fault set through the tool applies to the line's next hold, so Hold raises.
    r = phone({ "fault", "refuse", "hold", "LINEERR_OPERATIONFAILED" });
    QCOMPARE(r.exitCode, 0);
    QVERIFY_THROWS_EXCEPTION(ETapiError, call->Hold());

    r = phone({ "pickup" });
    // The only call is already connected, so pickup finds nothing. The error goes to stderr with
    // exit code 1.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith("no call on Desk A fits"));

    r = phone({ "close-line", "maintenance" });
    QCOMPARE(r.exitCode, 0);
    // The close from the exchange reaches the line asynchronously, and its reason is passed to
    // OnLineClosed.
    QTRY_VERIFY(!f.line->Active());
    QCOMPARE(f.events.last(), QStringLiteral("line closed: maintenance"));
}

void TestSimControl::phoneWithoutExchange()
{
    const PhoneResult r = phone({ "calls" });
    // No server listens in this test, so the tool exits with 3 and names the socket path it tried.
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.startsWith("ringlet-phone: no running Ringlet exchange at "), qPrintable(r.err));
}

void TestSimControl::privateFolder()
{
    QTemporaryDir dir;
    QString error;
    const QString open = dir.filePath("open");
    QVERIFY(QDir().mkdir(open));
    QFile::setPermissions(open, QFile::Permissions(0x7777)); // rwx for all
    // A folder open to everyone is not refused: its mode is narrowed in place.
    QVERIFY2(sim::preparePrivateFolder(open, &error), qPrintable(error));
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(open).constData(), &st), 0);
    // Only the permission bits are compared: the owner has everything, and group and others have
    // nothing.
    QCOMPARE(st.st_mode & 0777, 0700u);

    // A link in place of the folder is not followed.
    const QString link = dir.filePath("link");
    QVERIFY(QFile::link(open, link));
    // A symbolic link to a valid folder is refused, with the link's path in the message.
    QVERIFY(!sim::preparePrivateFolder(link, &error));
    QCOMPARE(error, link + " is not a folder");

    // A second server does not take over a live socket.
    sim::SimExchange ex;
    sim::SimControlServer first(&ex);
    sim::SimControlServer second(&ex);
    // The socket's folder "own" does not exist yet, and listen still succeeds.
    QVERIFY2(first.listen(dir.filePath("own/phone.sock"), &error), qPrintable(error));
    // While the first server listens, the second refuses the same path and explains why.
    QVERIFY(!second.listen(dir.filePath("own/phone.sock"), &error));
    QVERIFY(error.startsWith("another exchange already listens"));
}

QTEST_GUILESS_MAIN(TestSimControl)
#include "tst_simcontrol.moc"
