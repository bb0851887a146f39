// "Rafraichir SDA" in the configuration window against a real HTTP server.
#include "app/application.h"
#include "app/mainform.h"
#include "app/prompts.h"
#include "config/form1.h"
#include "config/svgeditini.h"
#include "listserver.h"
#include "tapi/deviceregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

namespace
{
// Paths of the SDA and phone lists, asked for in that order.
const QString kSdaPath = QStringLiteral("/cgi-bin/synchro/iccc.pl");
const QString kTelPath = QStringLiteral("/cgi-bin/synchro/iccctel.pl");
// Earlier downloads that seedOldLists() puts in place, so a failed refresh can be shown to keep
// them.
const QByteArray kOldSda = "0140000000=Ancienne accueil\r\n";
const QByteArray kOldTel = "0612345678=ANCIEN Client\r\n";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unopenable file reads as "<missing>", so a missing file differs from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Unlike readFile's failure marker, a failed open here is silent.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// What reached the application-wide catch point.
QStringList &reports()
{
    // A function-local static that lives for the whole run. main() sets the application's
    // exception reporter to append to it.
    static QStringList list;
    return list;
}

// Presses "Rafraichir SDA" from the event loop, as the start-up timer and a
// click do, and waits until the press has been handled. A failure leaves the
// click handler as an exception that only the application-wide catch point
// stops: its message is returned.
std::optional<QString> refresh(TForm1 *form)
{
    // Only reports added after this point count for this press.
    const qsizetype before = reports().size();
    // QPointer skips the click if the form, and with it the button, is deleted before the timer
    // fires.
    QPointer<QPushButton> button(form->Button2);
    bool returned = false;
    // Runs the click from the event loop. If the click throws, the exception leaves this lambda,
    // returned stays false, and the report count rises instead.
    QTimer::singleShot(0, qApp, [&] {
        if (button)
            button->click();
        returned = true;
    });
    // Runs the event loop for up to 60 s until the handler either returns or reports.
    if (!QTest::qWaitFor([&] { return returned || reports().size() > before; }, 60000))
        return QStringLiteral("refresh did not end");
    // A report wins: its message is returned, whether or not the handler returned.
    if (reports().size() > before)
        return reports().constLast();
    return std::nullopt;
}
} // namespace

// All tests share one server. Each gets a fresh TForm1 from init(), destroyed in cleanup(), and
// the settings file lives in the temporary folder.
class TestRefresh final : public QObject
{
    Q_OBJECT
    ListServer m_server;
    QTemporaryDir m_folder;
    std::unique_ptr<TForm1> m_form;

    QString file(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }
    // Each list answers once, so a second refresh in one test would find no route.
    void serve(const QJsonObject &sda, const QJsonObject &tel)
    {
        m_server.setRoutes(
            QJsonObject { { kSdaPath, QJsonArray { sda } }, { kTelPath, QJsonArray { tel } } });
    }
    // Both files and both lists hold an earlier download.
    void seedOldLists()
    {
        writeFile(file("sda.ini"), kOldSda);
        writeFile(file("tel.ini"), kOldTel);
        // ValueListEditor1 holds the SDA list and ValueListEditor2 the phone list.
        m_form->ValueListEditor1.setContent(kOldSda);
        m_form->ValueListEditor2.setContent(kOldTel);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // Set before any TForm1 is built, so every form reads and writes ringlet.ini in the
        // temporary folder.
        TSvgEditIni::setSettingsFileOverride(m_folder.filePath(QStringLiteral("ringlet.ini")));
    }
    void init()
    {
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
        // Clearing the prompt history and scripted answers lets each test check only its own
        // message boxes.
        prompts::clearHistory();
        prompts::clearScript();
        m_form = std::make_unique<TForm1>();
        // Some tests point the address elsewhere after this.
        m_form->adresse_q4->setText(m_server.address());
    }
    void cleanup() { m_form.reset(); }

    // SDA is fetched before the phone list. The duplicate key keeps its first value, "DUPONT
    // Jean". "sip:Bob@X" is found as "SIP:bob@x". tel.ini keeps the raw bytes, and no prompt is
    // shown.
    void bothListsLoadSdaFirst()
    {
        serve(reply(200, QStringLiteral("0140000000=Accueil\r\n0140000001=Compta\r\n")),
            reply(200, QString::fromLatin1("0612345678=DUPONT Jean\n0612345678=second\nsip:Bob@X=Bob\n")));
        const int before = int(m_server.requests().size());
        QCOMPARE(refresh(m_form.get()), std::nullopt);
        QCOMPARE(m_server.requestedPaths().mid(before), (QStringList { kSdaPath, kTelPath }));
        QCOMPARE(m_form->ValueListEditor1.value(QStringLiteral("0140000001")), QStringLiteral("Compta"));
        QCOMPARE(m_form->ValueListEditor2.value(QStringLiteral("0612345678")), QStringLiteral("DUPONT Jean"));
        QCOMPARE(m_form->ValueListEditor2.value(QStringLiteral("SIP:bob@x")), QStringLiteral("Bob"));
        QCOMPARE(readFile(file("tel.ini")),
            QByteArray("0612345678=DUPONT Jean\n0612345678=second\nsip:Bob@X=Bob\n"));
        QVERIFY(prompts::history().isEmpty());
    }

    // A failed download stops the refresh: the files and the lists keep what
    // they had, and the reason goes to the caller.
    void failureStopsTheRefresh_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QJsonObject>("sda");
        QTest::addColumn<QJsonObject>("tel");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("reason");
        const QJsonObject ok = reply(200, QStringLiteral("0=new\n"));
        // A 404 on the SDA list ends the refresh before the phone list is asked for.
        QTest::newRow("SDA list 404")
            << true << reply(404) << ok << QStringList { kSdaPath } << QStringLiteral("404 Not Found");
        // The phone list fails after the SDA list was fetched, so both paths are requested.
        QTest::newRow("phone list 503") << true << ok << reply(503) << QStringList { kSdaPath, kTelPath }
                                        << QStringLiteral("503 Service Unavailable");
        // Nothing reaches the server, so no path is logged.
        QTest::newRow("unreachable") << false << ok << ok << QStringList {}
                                     << QStringLiteral("Connection refused");
    }
    void failureStopsTheRefresh()
    {
        QFETCH(bool, reachable);
        QFETCH(QJsonObject, sda);
        QFETCH(QJsonObject, tel);
        QFETCH(QStringList, paths);
        QFETCH(QString, reason);
        serve(sda, tel);
        seedOldLists();
        if (!reachable)
            m_form->adresse_q4->setText(QStringLiteral("http://127.0.0.1:%1").arg(ListServer::deadPort()));
        const int before = int(m_server.requests().size());

        // The reason reaches the exception reporter as the handler's exception.
        QCOMPARE(refresh(m_form.get()), std::optional<QString>(reason));

        QCOMPARE(m_server.requestedPaths().mid(before), paths);
        // With a good SDA list and a bad phone list the new sda.ini is on
        // disk, but neither list is loaded.
        QCOMPARE(readFile(file("tel.ini")), kOldTel);
        QCOMPARE(
            m_form->ValueListEditor1.value(QStringLiteral("0140000000")), QStringLiteral("Ancienne accueil"));
        QCOMPARE(
            m_form->ValueListEditor2.value(QStringLiteral("0612345678")), QStringLiteral("ANCIEN Client"));
        // sda.ini keeps its old bytes only when the SDA download itself failed or was never made.
        if (paths.size() < 2)
            QCOMPARE(readFile(file("sda.ini")), kOldSda);
    }

    // At start the main window's one-shot timer presses "Rafraichir SDA"; a
    // failure ends in the main window's status label.
    void startupFailureReachesLabel5()
    {
        serve(reply(404), reply(200));
        tapi::DeviceRegistry registry;
        TMainForm main(&registry);
        main.setForm1(m_form.get());
        QTRY_COMPARE_WITH_TIMEOUT(main.Label5->text(), QStringLiteral("404 Not Found"), 15000);
        QVERIFY(!main.Label5->isVisible());
        QVERIFY(!QFile::exists(file("sda.ini")));
    }

    void emptyReplyEmptiesItsList()
    {
        serve(reply(200), reply(200, QStringLiteral("0699=X\n")));
        seedOldLists();
        QCOMPARE(refresh(m_form.get()), std::nullopt);
        // An empty SDA body empties both the list and sda.ini, while the phone list still loads.
        QCOMPARE(m_form->ValueListEditor1.count(), 0);
        QCOMPARE(readFile(file("sda.ini")), QByteArray());
        QCOMPARE(m_form->ValueListEditor2.value(QStringLiteral("0699")), QStringLiteral("X"));
    }

    // Which addresses send anything: only "" and exactly "http://" do not.
    void guard_data()
    {
        QTest::addColumn<QString>("address"); // %1: the server's host and port
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("empty") << QString() << QStringList {};
        QTest::newRow("http://") << QStringLiteral("http://") << QStringList {};
        QTest::newRow("HTTP:// goes on") << QStringLiteral("HTTP://%1") << QStringList { kSdaPath, kTelPath };
        QTest::newRow("trailing slash sent as is") << QStringLiteral(
            "http://%1/") << QStringList { QLatin1Char('/') + kSdaPath, QLatin1Char('/') + kTelPath };
    }
    void guard()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, paths);
        const QJsonObject ok = reply(200, QStringLiteral("1=one\n"));
        // Routes for both the single and the doubled slash, so whichever path is asked for gets an
        // answer.
        m_server.setRoutes(QJsonObject { { kSdaPath, QJsonArray { ok } }, { kTelPath, QJsonArray { ok } },
            { QLatin1Char('/') + kSdaPath, QJsonArray { ok } },
            { QLatin1Char('/') + kTelPath, QJsonArray { ok } } });
        m_form->adresse_q4->setText(address.contains(QLatin1String("%1"))
                ? address.arg(QStringLiteral("127.0.0.1:%1").arg(m_server.port()))
                : address);
        const int before = int(m_server.requests().size());
        QCOMPARE(refresh(m_form.get()), std::nullopt);
        QCOMPARE(m_server.requestedPaths().mid(before), paths);
        // The form is fresh from init() and nothing is seeded, so when no request is sent there
        // are no files and both lists are empty.
        const bool sent = !paths.isEmpty();
        QCOMPARE(QFile::exists(file("sda.ini")), sent);
        QCOMPARE(QFile::exists(file("tel.ini")), sent);
        QCOMPARE(m_form->ValueListEditor1.count(), sent ? 1 : 0);
        QCOMPARE(m_form->ValueListEditor2.count(), sent ? 1 : 0);
    }

    // sda.ini cannot be read: a message box, and the phone list still loads.
    void unreadableSdaFileIsReported()
    {
        serve(reply(200, QStringLiteral("0140000000=Accueil\n")), reply(200, QStringLiteral("0612=Z\n")));
        // A folder at sda.ini's path, so the downloaded SDA list cannot be written there.
        QVERIFY(QDir().mkpath(file("sda.ini")));
        m_form->ValueListEditor1.setContent(kOldSda);
        // Supplies an answer for the message box, so the prompt does not wait for a user and is
        // recorded in history().
        prompts::scriptAnswer({});
        QCOMPARE(refresh(m_form.get()), std::nullopt);
        QCOMPARE(prompts::history(),
            QStringList { QStringLiteral("message: Erreur de création de fichier sda.ini") });
        QCOMPARE(
            m_form->ValueListEditor1.value(QStringLiteral("0140000000")), QStringLiteral("Ancienne accueil"));
        QCOMPARE(m_form->ValueListEditor2.value(QStringLiteral("0612")), QStringLiteral("Z"));
    }

    // The button is pressed again while the first refresh waits for its SDA
    // list: both run to the end and every file and list is whole.
    void secondRefreshDuringTheFirst()
    {
        // Answers go in order per path. SDA: a slow "First", then "Second". Phone: "Second", then
        // "First". The inner refresh starts at 200 ms while the outer one waits for the slow SDA
        // answer. It takes SDA "Second" and phone "Second"; the outer one then gets SDA "First"
        // and phone "First". Since it ends last, both files and lists hold "First".
        QJsonObject slow = reply(200, QStringLiteral("0140000000=First\n"));
        slow.insert("delay", 1);
        // Counters of the server are per path: start from a path of our own.
        m_form->adresse_q4->setText(m_server.address() + QStringLiteral("/again"));
        m_server.setRoutes(
            QJsonObject { { QStringLiteral("/again") + kSdaPath,
                              QJsonArray { slow, reply(200, QStringLiteral("0140000000=Second\n")) } },
                { QStringLiteral("/again") + kTelPath,
                    QJsonArray { reply(200, QStringLiteral("0612=Second\n")),
                        reply(200, QStringLiteral("0612=First\n")) } } });
        // Starts as "not run", so a timer that never fired fails the comparison below.
        std::optional<QString> inner = QStringLiteral("not run");
        QTimer::singleShot(200, m_form.get(), [&] { inner = refresh(m_form.get()); });
        QCOMPARE(refresh(m_form.get()), std::nullopt);
        QCOMPARE(inner, std::nullopt);
        QCOMPARE(readFile(file("sda.ini")), QByteArray("0140000000=First\n"));
        QCOMPARE(readFile(file("tel.ini")), QByteArray("0612=First\n"));
        QCOMPARE(m_form->ValueListEditor1.value(QStringLiteral("0140000000")), QStringLiteral("First"));
        QCOMPARE(m_form->ValueListEditor2.value(QStringLiteral("0612")), QStringLiteral("First"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), (QStringList { "sda.ini", "tel.ini" }));
    }

    // The window goes away while its refresh waits: the refresh ends quietly.
    void windowClosedDuringTheWait()
    {
        QJsonObject slow = reply(200, QStringLiteral("0140000000=Late\n"));
        slow.insert("delay", 1);
        serve(slow, reply(200));
        // Released from m_form, so cleanup() does not delete the form a second time.
        TForm1 *form = m_form.release();
        QPointer<TForm1> watch(form);
        // Deletes the form at 100 ms, while the slow SDA answer is still pending.
        QTimer::singleShot(100, [form] { delete form; });
        QCOMPARE(refresh(form), std::nullopt);
        QVERIFY(watch.isNull());
        // The SDA body still reaches the file, but the phone list is never fetched.
        QCOMPARE(readFile(file("sda.ini")), QByteArray("0140000000=Late\n"));
        QVERIFY(!QFile::exists(file("tel.ini")));
    }
};

int main(int argc, char **argv)
{
    // The application object carries the exception reporter; refresh() depends on that to see
    // exceptions thrown out of click handlers.
    TRingletApplication app(argc, argv);
    app.setExceptionReporter([](const QString &message) { reports().append(message); });
    TestRefresh test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_refresh.moc"
