// Downloading the name lists from a real HTTP server started by the test.
#include "agenda/listdownload.h"
#include "http/httpget.h"
#include "listserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using agenda::NameList;

namespace
{
// The test expects downloadList to fetch the Sda list from this path into sda.ini.
const QString kSdaPath = QStringLiteral("/cgi-bin/synchro/iccc.pl");
// The Phone list comes from this path and is written to tel.ini.
const QString kTelPath = QStringLiteral("/cgi-bin/synchro/iccctel.pl");

// An unopenable file reads as "<missing>", so a missing file and an empty file compare
// differently.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// If the open fails, QVERIFY records the failure and returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One route that answers once. setRoutes replaces every route, so each test sees only what it
// sets.
QJsonObject routes(const QString &path, const QJsonObject &answer)
{
    return QJsonObject { { path, QJsonArray { answer } } };
}
} // namespace

// One server and one folder are shared by all test functions. init() resets the time-out and
// empties the folder before each one.
class TestDownload final : public QObject
{
    Q_OBJECT
    ListServer m_server;
    // Its path becomes the folder argument of downloadList.
    QTemporaryDir m_folder;

    QString file(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_folder.isValid());
        // A dead application-wide proxy: the downloads must go around it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(ListServer::deadPort())));
    }
    void init()
    {
        // stalledReplyTimesOut lowers the time-out to 1.5 s, so each test first gets 30 s back.
        agenda::setListTimeoutMs(30000);
        // Removing and recreating the folder keeps files from an earlier test out of the file-list
        // checks.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
    }

    void bothListsArriveWithTheRequestHeaders()
    {
        // CRLF here and LF in tel: comparing the files shows the bytes are kept exactly as sent.
        const QString sda = QStringLiteral("0140000000=Accueil\r\n0140000001=Compta\r\n");
        const QString tel = QStringLiteral("0612345678=DUPONT Jean\n");
        QJsonObject r = routes(kSdaPath, reply(200, sda));
        r.insert(kTelPath, QJsonArray { reply(200, tel) });
        m_server.setRoutes(r);
        // The server's log builds up over all tests, so only the entries after this count are
        // checked.
        const int before = int(m_server.requests().size());

        agenda::downloadList(m_server.address(), NameList::Sda, m_folder.path());
        agenda::downloadList(m_server.address(), NameList::Phone, m_folder.path());

        QCOMPARE(readFile(file("sda.ini")), sda.toLatin1());
        QCOMPARE(readFile(file("tel.ini")), tel.toLatin1());
        const QList<QJsonObject> got = m_server.requests().mid(before);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].value("path").toString(), kSdaPath);
        QCOMPARE(got[1].value("path").toString(), kTelPath);
        for (const QJsonObject &request : got) {
            const QJsonObject headers = request.value("headers").toObject();
            QCOMPARE(headers.value("User-Agent").toString(), QStringLiteral("Mozilla/3.0 (compatible)"));
            QCOMPARE(headers.value("Accept").toString(),
                QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
        }

        TValueList list;
        // Reads the file just written and checks one parsed entry.
        QCOMPARE(agenda::loadListFile(list, file("sda.ini")), agenda::LoadResult::Loaded);
        QCOMPARE(list.value(QStringLiteral("0140000001")), QStringLiteral("Compta"));
    }

    // The address is used as typed: a trailing "/" doubles the slash, and a
    // scheme in capitals still works.
    void addressIsUsedAsTyped_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("upperScheme");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QString() << false << kSdaPath;
        QTest::newRow("trailing slash")
            << QStringLiteral("/") << false << QString(QLatin1Char('/') + kSdaPath);
        // Replacing the first four characters turns "http" into "HTTP".
        QTest::newRow("HTTP://") << QString() << true << kSdaPath;
    }
    void addressIsUsedAsTyped()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, upperScheme);
        QFETCH(QString, path);
        m_server.setRoutes(routes(path, reply(200, QStringLiteral("1=a\n"))));
        QString address = m_server.address() + suffix;
        if (upperScheme)
            address.replace(0, 4, QStringLiteral("HTTP"));
        const int before = int(m_server.requests().size());
        // Turns an error into a failure message that lists the paths requested.
        try {
            agenda::downloadList(address, NameList::Sda, m_folder.path());
        } catch (const http::EHttpError &e) {
            QFAIL(qPrintable(
                e.message() + QStringLiteral(" for ") + m_server.requestedPaths().mid(before).join(' ')));
        }
        QCOMPARE(m_server.requestedPaths().mid(before), QStringList { path });
        QCOMPARE(readFile(file("sda.ini")), QByteArray("1=a\n"));
    }

    // A redirection is followed; only the final body reaches the file.
    void redirectionIsFollowed()
    {
        QJsonObject moved = reply(302, QStringLiteral("<html>moved</html>"));
        // A relative Location; the client must follow it and write only the 200 body.
        moved.insert("headers", QJsonObject { { "Location", "/lists/sda.txt" } });
        QJsonObject r = routes(kSdaPath, moved);
        r.insert("/lists/sda.txt", QJsonArray { reply(200, QStringLiteral("1=moved list\n")) });
        m_server.setRoutes(r);
        agenda::downloadList(m_server.address(), NameList::Sda, m_folder.path());
        QCOMPARE(readFile(file("sda.ini")), QByteArray("1=moved list\n"));
    }

    // A failed GET raises with the client's reason text and leaves the
    // user's file as it was, with no temporary file left behind.
    void failureKeepsTheOldFile_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << reply(404, QStringLiteral("gone")) << true << QStringLiteral("404 Not Found");
        QTest::newRow("500") << reply(500) << true << QStringLiteral("500 Internal Server Error");
        // No route: the request goes to deadPort(), where the connection is refused.
        QTest::newRow("unreachable") << QJsonObject() << false << QStringLiteral("Connection refused");
        QJsonObject cut = reply(200, QStringLiteral("0140000000=Accueil\r\n0140000001=Compta\r\n"));
        // The "cut" flag asks the server script to close before the whole body is sent.
        cut.insert("cut", true);
        QTest::newRow("body cut short")
            << cut << true
            << QStringLiteral("The remote host closed the connection before the whole body arrived");
    }
    void failureKeepsTheOldFile()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        // The old content, which must survive each failure.
        writeFile(file("sda.ini"), "0140000000=Accueil\r\n");
        m_server.setRoutes(routes(kSdaPath, answer));
        const QString address = reachable ? m_server.address()
                                          : QStringLiteral("http://127.0.0.1:%1").arg(ListServer::deadPort());
        try {
            agenda::downloadList(address, NameList::Sda, m_folder.path());
            QFAIL("no error raised");
        } catch (const http::EHttpError &e) {
            QCOMPARE(e.message(), message);
            // what() must carry the same text as message().
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QCOMPARE(readFile(file("sda.ini")), QByteArray("0140000000=Accueil\r\n"));
        // Only sda.ini remains: no temporary file from the failed download is left in the folder.
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("sda.ini") });
    }

    // A reply that stops coming hits the transfer time-out; the event loop
    // runs during the whole wait.
    void stalledReplyTimesOut_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QJsonObject midBody = reply(200, QString(4000, QLatin1Char('x')));
        // "stall" makes the server stop partway through the 4000-byte body; "delay" on the silent
        // row holds back the whole answer.
        midBody.insert("stall", true);
        QJsonObject silent = reply(200);
        silent.insert("delay", 3600);
        QTest::newRow("body stops halfway") << midBody;
        QTest::newRow("no answer at all") << silent;
    }
    void stalledReplyTimesOut()
    {
        QFETCH(QJsonObject, answer);
        writeFile(file("sda.ini"), "old=list\n");
        m_server.setRoutes(routes(kSdaPath, answer));
        // Set after setRoutes and before the timer starts, so the measured wait covers only the
        // download.
        agenda::setListTimeoutMs(1500);
        int ticks = 0;
        QTimer ticker;
        // With 50 ms ticks, a 1.5 s wait gives about 30 ticks if the event loop keeps running; at
        // least 10 shows it was not blocked.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        try {
            agenda::downloadList(m_server.address(), NameList::Sda, m_folder.path());
            QFAIL("no time-out");
        } catch (const http::EHttpError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("timed out")), qPrintable(e.message()));
        }
        const qint64 waited = clock.elapsed();
        // 1400 leaves room for timer slack below 1500; 20000 shows the time-out applied rather
        // than the long delay.
        QVERIFY2(waited >= 1400 && waited < 20000, qPrintable(QString::number(waited)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(readFile(file("sda.ini")), QByteArray("old=list\n"));
    }

    // A 200 with an empty body truncates tel.ini, and reloading it clears the list the old file
    // had filled.
    void emptyReplyEmptiesTheList()
    {
        writeFile(file("tel.ini"), "0612345678=DUPONT Jean\n");
        TValueList list;
        QCOMPARE(agenda::loadListFile(list, file("tel.ini")), agenda::LoadResult::Loaded);
        QCOMPARE(list.count(), 1);
        m_server.setRoutes(routes(kTelPath, reply(200)));
        agenda::downloadList(m_server.address(), NameList::Phone, m_folder.path());
        QCOMPARE(readFile(file("tel.ini")), QByteArray());
        QCOMPARE(agenda::loadListFile(list, file("tel.ini")), agenda::LoadResult::Loaded);
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.value(QStringLiteral("0612345678")), QString());
    }

    // A second download of the same list starts while the first waits: both
    // complete, and the file holds one whole body, never a mix.
    void nestedDownloadCorruptsNothing()
    {
        // The route answers in order: the first request gets 300000 'a's after a delay, the second
        // gets the short list.
        const QString first = QString(300000, QLatin1Char('a'));
        const QString second = QStringLiteral("0140000000=Second\n");
        QJsonObject slow = reply(200, first);
        slow.insert("delay", 1);
        // A path of its own, so that the server's request count starts at zero.
        const QString address = m_server.address() + QStringLiteral("/nested");
        m_server.setRoutes(QJsonObject {
            { QStringLiteral("/nested") + kSdaPath, QJsonArray { slow, reply(200, second) } } });

        bool innerDone = false;
        // This timer can only fire if the outer download runs the event loop while it waits. The
        // inner download ends first and writes the second body; then the outer one writes the
        // whole first body.
        QTimer::singleShot(200, this, [&] {
            agenda::downloadList(address, NameList::Sda, m_folder.path());
            innerDone = true;
            QCOMPARE(readFile(file("sda.ini")), second.toLatin1());
        });
        agenda::downloadList(address, NameList::Sda, m_folder.path());
        // Shows the inner download ran and finished inside the outer one.
        QVERIFY(innerDone);
        QCOMPARE(readFile(file("sda.ini")), first.toLatin1());
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("sda.ini") });
    }

    // A folder that cannot take the file: the request is still sent and its
    // body dropped, without an error.
    void unwritableFolderDropsTheBody()
    {
        m_server.setRoutes(routes(kTelPath, reply(200, QStringLiteral("1=a\n"))));
        const int before = int(m_server.requests().size());
        // The folder does not exist: the request must still be sent, and downloadList must not
        // throw.
        agenda::downloadList(
            m_server.address(), NameList::Phone, m_folder.filePath(QStringLiteral("no/such/dir")));
        QCOMPARE(m_server.requestedPaths().mid(before), QStringList { kTelPath });
    }

    // A missing file gives Missing, and a folder in place of the file gives Unreadable. In both
    // cases the list keeps its earlier "a=1".
    void unreadableFileIsReported()
    {
        TValueList list;
        list.setContent("a=1\n");
        QCOMPARE(agenda::loadListFile(list, file("absent.ini")), agenda::LoadResult::Missing);
        QVERIFY(QDir().mkpath(file("sda.ini"))); // a folder where the file should be
        QCOMPARE(agenda::loadListFile(list, file("sda.ini")), agenda::LoadResult::Unreadable);
        QCOMPARE(list.value(QStringLiteral("a")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
