// A call on the screen, end to end: the real ringlet under Xvfb on the
// simulated line, a call rung with ringlet-phone, the row read the way a
// screen reader reads it, its answer button clicked with the mouse, and the
// exchange's log showing the answer request for that call.
#include "desktopsession.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace
{

const QString Line = QStringLiteral("Simulated Line 1");
const QString App = QStringLiteral("Ringlet");

QString describe(const QList<e2e::AccessibleNode> &nodes)
{
    QStringList out;
    for (const e2e::AccessibleNode &node : nodes)
        out << QStringLiteral("%1%2 \"%3\"").arg(QString(node.depth, QLatin1Char(' ')), node.role, node.name);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestWindowEndToEnd final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ringShowsTheCallerAndTheAnswerButtonAnswers();

private:
    // The first accessible object of that role and name, waited for.
    e2e::AccessibleNode waitForAccessible(const QString &role, const QString &name, int ms);

    std::unique_ptr<e2e::DesktopSession> m_session;
};

void TestWindowEndToEnd::init()
{
    QString missing = e2e::DesktopSession::missingTools({ "Xvfb", "openbox", "xdotool", "dbus-daemon" });
    if (QStandardPaths::findExecutable(
            QStringLiteral("at-spi-bus-launcher"), { QStringLiteral("/usr/libexec") })
            .isEmpty())
        missing += QStringLiteral(" at-spi-bus-launcher");
    if (!missing.trimmed().isEmpty())
        QSKIP(qPrintable(missing.trimmed() + " not installed"));
    m_session = std::make_unique<e2e::DesktopSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->error()));
    QVERIFY2(m_session->startAccessibilityBus(), qPrintable(m_session->error()));
    QVERIFY2(m_session->installRinglet(QByteArray()), qPrintable(m_session->error()));
}

void TestWindowEndToEnd::cleanup()
{
    const QString reports = m_session ? m_session->finish() : QString();
    m_session.reset();
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
}

e2e::AccessibleNode TestWindowEndToEnd::waitForAccessible(const QString &role, const QString &name, int ms)
{
    e2e::AccessibleNode found;
    e2e::waitUntil(ms, [&] {
        const QList<e2e::AccessibleNode> nodes = m_session->accessibleTree(App);
        const e2e::AccessibleNode *node = e2e::findAccessible(nodes, role, name);
        if (node && !node->extents.isEmpty())
            found = *node;
        return !found.role.isEmpty();
    });
    return found;
}

void TestWindowEndToEnd::ringShowsTheCallerAndTheAnswerButtonAnswers()
{
    QVERIFY(m_session->startRinglet({}));
    const e2e::WindowId window = m_session->waitForWindow(QStringLiteral("^Ringlet$"), {}, 20000);
    QVERIFY2(window, "the main window did not show");

    // The options face is up at start: choose the simulated line in the
    // list, as a user would (again if a busy machine lost the keys).
    const e2e::AccessibleNode lines = waitForAccessible(QStringLiteral("combo box"), QString(), 20000);
    QVERIFY2(!lines.role.isEmpty(), qPrintable(describe(m_session->accessibleTree(App))));
    const auto opened = [&] { return m_session->phone({ "log" }).contains(QLatin1String("lineOpen")); };
    for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
        m_session->xdotool({ "key", "Escape" });
        QVERIFY(m_session->xdotool({ "windowactivate", "--sync", QString::number(window) }));
        QVERIFY(m_session->click(lines.extents));
        QTest::qWait(700);
        QVERIFY(m_session->xdotool({ "type", "--delay", "50", Line }));
        QVERIFY(m_session->xdotool({ "key", "--clearmodifiers", "Return" }));
        e2e::waitUntil(5000, opened);
    }
    QVERIFY2(opened(), "the simulated line was not opened");

    // "ok" turns the window to its calls face.
    const e2e::AccessibleNode ok
        = waitForAccessible(QStringLiteral("push button"), QStringLiteral("ok"), 5000);
    QVERIFY2(!ok.role.isEmpty(), qPrintable(describe(m_session->accessibleTree(App))));
    QVERIFY(m_session->click(ok.extents));

    m_session->phone({ "log", "--clear" });
    const QString rang = m_session->phone(
        { "ring", "0611223344", "Durand Paul", "--to", "0499000111", "--to-name", "Accueil" });
    const QString callId = QRegularExpression(QStringLiteral("^call (\\d+)")).match(rang).captured(1);
    QVERIFY2(!callId.isEmpty(), qPrintable("ringlet-phone did not ring: " + rang));

    // The row shows the caller's number and name and the dialled SDA.
    for (const QString &text :
        { QStringLiteral("0611223344"), QStringLiteral("Durand Paul"), QStringLiteral("0499000111") }) {
        const e2e::AccessibleNode label = waitForAccessible(QStringLiteral("label"), text, 10000);
        QVERIFY2(!label.role.isEmpty(),
            qPrintable(QStringLiteral("no label \"%1\" in:\n%2")
                           .arg(text, describe(m_session->accessibleTree(App)))));
    }
    const e2e::AccessibleNode answer
        = waitForAccessible(QStringLiteral("push button"), QStringLiteral("Répondre"), 5000);
    QVERIFY2(!answer.role.isEmpty(), qPrintable(describe(m_session->accessibleTree(App))));
    QVERIFY(m_session->phone({ "log" }).indexOf(QLatin1String("lineAnswer")) < 0);

    QVERIFY(m_session->click(answer.extents));
    const QRegularExpression answered(
        QStringLiteral("lineAnswer.*call=%1\\b").arg(QRegularExpression::escape(callId)));
    QVERIFY2(e2e::waitUntil(10000, [&] { return answered.match(m_session->phone({ "log" })).hasMatch(); }),
        qPrintable(m_session->phone({ "log" })));
    QVERIFY2(e2e::waitUntil(
                 10000, [&] { return m_session->phone({ "calls" }).contains(QLatin1String("CONNECTED")); }),
        qPrintable(m_session->phone({ "calls" })));
}

QTEST_GUILESS_MAIN(TestWindowEndToEnd)
#include "tst_window_e2e.moc"
