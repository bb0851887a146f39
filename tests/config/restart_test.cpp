// Settings across real restarts of the built program: a copy of the
// executable and its libraries in a temporary folder (so the settings file is
// written beside it, there), started offscreen, stopped by a signal.
#include "../common/filebytes.h"
#include "newsettingsfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

namespace
{

// A file of the Windows program (CR LF, Windows-1252), with a spin edit
// holding letters and edit_zero deleted.
const QByteArray kWindowsFile = "[MainForm]\r\nCheckBox_TapiMessages=0\r\nCheckBox_CallStates=1\r\n"
                                "CheckBox_CallInfos=0\r\nEdit_PhoneNo=0123\r\nreconn_1=0\r\n"
                                "[Form1]\r\nadresse_q4=http://\r\nCheck_codea=0\r\nCheck_masque=0\r\n"
                                "Check_ava=0\r\nCheck_0=1\r\nedit_3651=3651\r\nSpin_Edit2=7\r\n"
                                "Spin_Edit1=abc\r\nCheck_entree=0\r\nEdit_entree=Acc\xe8s\r\n"
                                "Check_direct=0\r\nacces_auto=0\r\nCheck_ercisson=0\r\nCheck_sitel=0\r\n";

} // namespace

class RestartTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartWritesANewFile();
    void windowsFileSurvivesRestarts();

private:
    // Starts the copy, waits until it serves its hand-over socket, sends the
    // signal and waits for the end.
    void runUntil(int signal);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_ini;
};

void RestartTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString built = qEnvironmentVariable("RINGLET_BIN_DIR");
    QVERIFY2(!built.isEmpty(), "RINGLET_BIN_DIR not set");
    m_bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_bin));
    for (const char *name : { "ringlet", "libringlet_gui.so", "libringlet_core.so" }) {
        const QString file = QString::fromLatin1(name);
        QVERIFY2(QFile::copy(built + QLatin1Char('/') + file, m_bin + QLatin1Char('/') + file), name);
    }
    m_ini = m_bin + QStringLiteral("/ringlet.ini");
    for (const char *folder : { "home", "config", "run" })
        QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
    QFile::setPermissions(
        m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void RestartTest::runUntil(int signal)
{
    QProcess ringlet;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    ringlet.setProcessEnvironment(env);
    ringlet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ringlet.start(m_bin + QStringLiteral("/ringlet"), {});
    QVERIFY(ringlet.waitForStarted(10000));

    // Up once its hand-over socket is served: both windows exist by then.
    const QString socket = m_dir.filePath(QStringLiteral("run/ringlet/%1.sock").arg(ringlet.processId()));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(socket) && waited.elapsed() < 30000 && ringlet.state() == QProcess::Running)
        QThread::msleep(20);
    QVERIFY2(QFile::exists(socket), "the instance did not come up");

    ::kill(pid_t(ringlet.processId()), signal);
    if (!ringlet.waitForFinished(20000)) {
        ringlet.kill();
        ringlet.waitForFinished(5000);
        QFAIL("the instance did not end on the signal");
    }
    QCOMPARE(ringlet.exitStatus(), QProcess::NormalExit);
}

void RestartTest::firstStartWritesANewFile()
{
    QFile::remove(m_ini);
    runUntil(SIGTERM);
    QCOMPARE(testfiles::readAll(m_ini), kNewSettingsFile);
}

// Each stop signal (a session logout is SIGHUP) saves: a value changed in the
// file between runs is restored, then written back by the next stop.
void RestartTest::windowsFileSurvivesRestarts()
{
    QVERIFY(testfiles::writeAll(m_ini, kWindowsFile));
    runUntil(SIGTERM);
    // Letters in a spin edit came back as 0; the deleted key came back with
    // its designed value, written after the section's last line; all other
    // bytes are as the Windows program wrote them.
    QByteArray expected = kWindowsFile;
    expected.replace("Spin_Edit1=abc\r\n", "Spin_Edit1=0\r\n");
    expected.append("edit_zero=0\r\n");
    QCOMPARE(testfiles::readAll(m_ini), expected);

    const struct {
        int signal;
        QByteArray from, to;
    } runs[] = {
        { SIGINT, "Check_sitel=0", "Check_sitel=1" },
        { SIGHUP, "Edit_entree=Acc\xe8s", "Edit_entree=Modifi\xe9" },
        { SIGTERM, "Edit_PhoneNo=0123", "Edit_PhoneNo=4567" },
    };
    for (const auto &run : runs) {
        expected.replace(run.from, run.to);
        QVERIFY(testfiles::writeAll(m_ini, expected));
        runUntil(run.signal);
        QCOMPARE(testfiles::readAll(m_ini), expected);
    }
}

QTEST_GUILESS_MAIN(RestartTest)
#include "restart_test.moc"
