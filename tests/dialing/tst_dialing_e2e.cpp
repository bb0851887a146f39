// A dial request from outside, end to end: the real ringlet under Xvfb with
// the simulated line chosen, a second ringlet (or a link clicked in Chromium)
// carrying the request, the question answered with the keyboard, and the
// simulated exchange's log showing the digits.
#include "desktopsession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace
{

const QString Request = QStringLiteral("delphi:p:01.23.45.67.89|7|4.2");
const QString Line = QStringLiteral("Simulated Line 1");

// The settings file of the copied executable: outside-line prefix, hiding
// code and business code in use, step by step.
const char *const Settings = "[Form1]\n"
                             "Check_0=1\n"
                             "edit_zero=0\n"
                             "Check_masque=1\n"
                             "edit_3651=3651\n"
                             "Check_codea=1\n";

} // namespace

class TestDialingEndToEnd final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void messengerFromCommandLine();
    void linkClickedInChromium();

private:
    // Starts the full instance and chooses the simulated line.
    void startRinglet();
    // The question shown over the main window (0 when none came).
    e2e::WindowId waitForQuestion();
    // Answers it with Return, Yes being the default button.
    void answerYes(e2e::WindowId box);
    // The digits of the exchange's dial requests, in order ("" for an empty dial).
    QStringList dialedDigits();

    std::unique_ptr<e2e::DesktopSession> m_session;
    e2e::WindowId m_mainWindow = 0;
};

void TestDialingEndToEnd::init()
{
    const QString missing = e2e::DesktopSession::missingTools({ "Xvfb", "openbox", "xdotool" });
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + " not installed"));
    m_session = std::make_unique<e2e::DesktopSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->error()));
    QVERIFY2(m_session->installRinglet(QByteArray(Settings)), qPrintable(m_session->error()));
}

void TestDialingEndToEnd::cleanup()
{
    const QString reports = m_session ? m_session->finish() : QString();
    m_session.reset();
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
}

void TestDialingEndToEnd::startRinglet()
{
    e2e::Child *ringlet = m_session->startRinglet({});
    QVERIFY(ringlet);
    m_mainWindow = m_session->waitForWindow(QStringLiteral("^Ringlet$"), {}, 20000);
    QVERIFY2(m_mainWindow, "the main window did not show");
    QVERIFY2(m_session->waitForHandoverSocket(20000), "the running instance serves no hand-over socket");

    // The options face is up at start: open the line list and take the
    // simulated line, as a user would (again if a busy machine lost the keys).
    const QString window = QString::number(m_mainWindow);
    const auto opened = [&] { return m_session->phone({ "log" }).contains("lineOpen"); };
    for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
        m_session->xdotool({ "key", "Escape" });
        QVERIFY(m_session->xdotool({ "windowactivate", "--sync", window }));
        QVERIFY(m_session->xdotool({ "mousemove", "--window", window, "140", "15", "click", "1" }));
        QTest::qWait(700);
        QVERIFY(m_session->xdotool({ "type", "--delay", "50", Line }));
        QVERIFY(m_session->xdotool({ "key", "--clearmodifiers", "Return" }));
        e2e::waitUntil(5000, opened);
    }
    QVERIFY2(opened(), "the simulated line was not opened");
    m_session->phone({ "log", "--clear" });
}

e2e::WindowId TestDialingEndToEnd::waitForQuestion()
{
    return m_session->waitForWindow(QStringLiteral("^Ringlet$"), { m_mainWindow }, 20000);
}

void TestDialingEndToEnd::answerYes(e2e::WindowId box)
{
    QVERIFY2(box, "no question was shown");
    QVERIFY(m_session->xdotool({ "windowactivate", "--sync", QString::number(box) }));
    QVERIFY(m_session->xdotool({ "key", "--clearmodifiers", "Return" }));
}

QStringList TestDialingEndToEnd::dialedDigits()
{
    static const QRegularExpression request(
        QStringLiteral("#\\d+ (lineMakeCall|lineDial).*digits=\"([^\"]*)\""));
    QStringList digits;
    const QString log = m_session->phone({ "log" });
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const auto match = request.match(line);
        if (match.hasMatch())
            digits << match.captured(1) + QLatin1Char(':') + match.captured(2);
    }
    return digits;
}

void TestDialingEndToEnd::messengerFromCommandLine()
{
    startRinglet();
    if (QTest::currentTestFailed())
        return;

    e2e::Child *messenger = m_session->startRinglet({ Request });
    QVERIFY(messenger);
    const e2e::WindowId box = waitForQuestion();
    // The messenger waits for the handling of its request, question included.
    QVERIFY(!messenger->waitForExit(0));
    answerYes(box);
    if (QTest::currentTestFailed())
        return;
    const QStringList expected { "lineMakeCall:", "lineDial:42", "lineDial:036510123456789" };
    QVERIFY2(e2e::waitUntil(15000, [&] { return dialedDigits() == expected; }),
        qPrintable(dialedDigits().join(QLatin1Char(' '))));
    QVERIFY2(messenger->waitForExit(10000), "the messenger did not end");
    QCOMPARE(messenger->exitCode(), 0);
}

void TestDialingEndToEnd::linkClickedInChromium()
{
    const QString missing
        = e2e::DesktopSession::missingTools({ "chromium", "xdg-mime", "xdg-open", "python3" });
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + " not installed"));
    // Chromium asks before it starts a scheme handler unless a managed policy
    // allows the page's origin, and managed policies live in a system folder.
    if (::geteuid() != 0 && !QFileInfo(e2e::ChromiumPolicy::folder()).isWritable())
        QSKIP("the Chromium policy folder is not writable (run as root)");

    QVERIFY2(m_session->registerSchemeHandler(), qPrintable(m_session->error()));
    startRinglet();
    if (QTest::currentTestFailed())
        return;

    const QString page
        = QStringLiteral("<!doctype html><html><head><title>Agenda</title></head><body style=\"margin:0\">"
                         "<a href=\"%1\" style=\"display:block;width:100vw;height:100vh;"
                         "background:#9c9\">Appeler</a></body></html>")
              .arg(Request);
    const QString origin = m_session->serveHttp(QStringLiteral("agenda.html"), page.toUtf8());
    QVERIFY2(!origin.isEmpty(), qPrintable(m_session->error()));
    e2e::ChromiumPolicy policy(QStringLiteral("delphi"), origin);
    QVERIFY2(policy.written(), qPrintable(policy.error()));

    // Chromium on the left, Ringlet's window moved out of its way.
    QVERIFY(m_session->xdotool({ "windowmove", QString::number(m_mainWindow), "900", "0" }));
    // The window takes the page's title once the page has loaded.
    const e2e::WindowId browser
        = m_session->startChromium(origin + QStringLiteral("/agenda.html"), QStringLiteral("^Agenda"), 40000);
    QVERIFY2(browser, qPrintable(m_session->error()));
    QVERIFY(m_session->xdotool({ "windowactivate", "--sync", QString::number(browser) }));
    QVERIFY(m_session->xdotool(
        { "mousemove", "--window", QString::number(browser), "400", "400", "click", "1" }));

    QVERIFY2(e2e::waitUntil(20000, [&] { return !m_session->messengerPids().isEmpty(); }),
        "the link did not start a messenger");
    answerYes(waitForQuestion());
    if (QTest::currentTestFailed())
        return;
    const QStringList expected { "lineMakeCall:", "lineDial:42", "lineDial:036510123456789" };
    QVERIFY2(e2e::waitUntil(15000, [&] { return dialedDigits() == expected; }),
        qPrintable(dialedDigits().join(QLatin1Char(' '))));
    QVERIFY2(e2e::waitUntil(10000, [&] { return m_session->messengerPids().isEmpty(); }),
        "the messenger did not end");
}

QTEST_GUILESS_MAIN(TestDialingEndToEnd)
#include "tst_dialing_e2e.moc"
