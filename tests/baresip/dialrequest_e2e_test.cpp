// A dial request handed over by a messenger, end to end on a baresip line:
// the real ringlet under Xvfb with its line declared in the telephony
// configuration file as the user's baresip phone, a second ringlet carrying
// the request, the question answered with the keyboard, and the far phone
// seeing the call arrive and then, once answered, the later digits as DTMF.
#include "baresipharness.h"
#include "desktopsession.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace testing_baresip;

namespace
{

// Patient request: number 06 12 34 56, business code 42.
const QString Request = QStringLiteral("delphi:p:06.12.34.56|7|4.2");
// Step by step: the entry code (the far phone's number) places the call,
// then, after the pauses, the business code and the number with its
// outside-line prefix go as digits.
const char *const Settings = "[Form1]\n"
                             "Check_0=1\n"
                             "edit_zero=0\n"
                             "Check_codea=1\n"
                             "Check_entree=1\n"
                             "Edit_entree=301\n"
                             "Check_ava=1\n"
                             "Spin_Edit1=1\n"
                             "Spin_Edit2=1\n";
const QString LaterDigits = QStringLiteral("42006123456"); // 42, then 0 + 06123456

// An established TCP connection on 127.0.0.1:port, as /proc lists them.
bool connectedTo(quint16 port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local
        = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f.at(1) == local && f.at(3) == "01")
            return true;
    }
    return false;
}

} // namespace

class BaresipDialRequest final : public QObject
{
    Q_OBJECT
private slots:
    void messengerRequestPlacesTheCallThenSendsDigits();
};

void BaresipDialRequest::messengerRequestPlacesTheCallThenSendsDigits()
{
    const QString missing = e2e::DesktopSession::missingTools({ "Xvfb", "openbox", "xdotool", "baresip" });
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + " not installed"));

    // The far phone (301) and Ringlet's phone, whose account lives at the far
    // phone's address: the entry code dialled alone reaches it.
    BaresipPhone far;
    PhoneOptions farOptions;
    farOptions.user = QStringLiteral("301");
    QVERIFY(far.start(farOptions));
    BaresipPhone phone;
    PhoneOptions phoneOptions;
    phoneOptions.accountPort = far.sipPort();
    QVERIFY(phone.start(phoneOptions));
    FarEnd farEnd;
    QVERIFY(farEnd.connectTo(far.ctrlPort()));

    e2e::DesktopSession session;
    QVERIFY2(session.start(), qPrintable(session.error()));
    QVERIFY2(session.installRinglet(QByteArray(Settings)), qPrintable(session.error()));
    const QString config
        = session.environment().value(QStringLiteral("HOME")) + QStringLiteral("/.config/ringlet");
    QVERIFY(QDir().mkpath(config));
    QFile lines(config + QStringLiteral("/ringlet-lines.ini"));
    QVERIFY(lines.open(QIODevice::WriteOnly));
    lines.write(QStringLiteral("[Bureau]\nProvider=baresip\nName=Bureau\nHost=127.0.0.1\nPort=%1\n")
                    .arg(phone.ctrlPort())
                    .toUtf8());
    lines.close();

    QVERIFY(session.startRinglet({}));
    const e2e::WindowId mainWindow = session.waitForWindow(QStringLiteral("^Ringlet$"), {}, 20000);
    QVERIFY2(mainWindow, "the main window did not show");
    QVERIFY2(session.waitForHandoverSocket(20000), "the running instance serves no hand-over socket");

    // Choose the line as a user would (again if a busy machine lost the keys):
    // it is open once ringlet holds the phone's control port.
    const QString window = QString::number(mainWindow);
    for (int attempt = 0; attempt < 3 && !connectedTo(phone.ctrlPort()); ++attempt) {
        session.xdotool({ "key", "Escape" });
        QVERIFY(session.xdotool({ "windowactivate", "--sync", window }));
        QVERIFY(session.xdotool({ "mousemove", "--window", window, "140", "15", "click", "1" }));
        QTest::qWait(700);
        QVERIFY(session.xdotool({ "type", "--delay", "50", "Bureau" }));
        QVERIFY(session.xdotool({ "key", "--clearmodifiers", "Return" }));
        e2e::waitUntil(5000, [&] { return connectedTo(phone.ctrlPort()); });
    }
    QVERIFY2(connectedTo(phone.ctrlPort()), "the baresip line was not opened");

    e2e::Child *messenger = session.startRinglet({ Request });
    QVERIFY(messenger);
    const e2e::WindowId box = session.waitForWindow(QStringLiteral("^Ringlet$"), { mainWindow }, 20000);
    QVERIFY2(box, "no question was shown");
    QVERIFY(farEnd.events().isEmpty()); // nothing is placed before the answer
    QVERIFY(session.xdotool({ "windowactivate", "--sync", QString::number(box) }));
    QVERIFY(session.xdotool({ "key", "--clearmodifiers", "Return" }));

    // The call arrives; answered there while ringlet pauses before the digits.
    const auto incoming = farEnd.waitEvent(QStringLiteral("CALL_INCOMING"), {}, 15000);
    QVERIFY2(incoming, "the call did not reach the far phone");
    QVERIFY2(incoming->peerUri.startsWith(QLatin1String("sip:201@")), qPrintable(incoming->peerUri));
    QCOMPARE(incoming->accountAor, far.aor()); // the entry code alone was dialled
    const auto accepted = farEnd.command(QStringLiteral("accept"));
    QVERIFY(accepted && accepted->ok);
    QVERIFY(farEnd.waitEvent(QStringLiteral("CALL_ESTABLISHED"), incoming->id, 5000));

    QString digits;
    e2e::waitUntil(20000, [&] {
        digits.clear();
        for (const auto &e : farEnd.events()) {
            if (e.type == QLatin1String("CALL_DTMF_START") && e.id == incoming->id)
                digits += e.param;
        }
        return digits.size() >= LaterDigits.size();
    });
    QCOMPARE(digits, LaterDigits);

    QVERIFY2(messenger->waitForExit(10000), "the messenger did not end");
    QCOMPARE(messenger->exitCode(), 0);
    QVERIFY(farEnd.command(QStringLiteral("hangup")));
    QVERIFY(farEnd.waitEvent(QStringLiteral("CALL_CLOSED"), incoming->id, 5000));
    const QString reports = session.finish();
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
}

QTEST_GUILESS_MAIN(BaresipDialRequest)
#include "dialrequest_e2e_test.moc"
