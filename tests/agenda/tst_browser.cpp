// The agenda page opens in a real browser: headless Chromium, reached the way
// the program reaches any browser (the desktop's URL opener, which without a
// display starts $BROWSER), asks the local server for the exact page.
#include "agenda/pageaddress.h"
#include "agenda/pageopener.h"
#include "listserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace
{
// Signal 0 sends nothing and only tests that the process exists. pid 0 or below is excluded
// because kill() would then target a process group.
bool alive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}
} // namespace

class TestBrowser final : public QObject
{
    Q_OBJECT
private slots:
    void chromiumRequestsTheExactPage()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // Skips the test rather than failing when a needed program is absent.
        if (chromium.isEmpty())
            QSKIP("chromium is not installed (scripts/deps.sh installs it)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("xdg-open is not installed (scripts/deps.sh installs it)");

        ListServer server;
        QVERIFY(server.start());
        // The caller "+33 1 23&sda=9" must arrive encoded, so its "&" and "=" stay inside the
        // number value.
        const QString page
            = QStringLiteral("/cgi-bin/agenda/frame.pl?sda=0140000000&number=%2B33%201%2023%26sda%3D9");
        server.setRoutes(QJsonObject {
            { page, QJsonArray { reply(200, QStringLiteral("<html><body>fiche</body></html>")) } } });

        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("browser.pid"));
        const QString wrapper = dir.filePath(QStringLiteral("browser.sh"));
        {
            QFile script(wrapper);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The wrapper writes its own PID ($$) and then execs the browser, which keeps that
            // PID, so the PID file names the browser itself. $1 is the URL; the DOM goes to
            // dom.html and stderr to chromium.log.
            script.write(
                QStringLiteral("#!/bin/sh\necho $$ > '%1'\n"
                               "exec '%2' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                               " --disable-background-networking --disable-component-update --disable-sync"
                               " --user-data-dir='%3' --dump-dom \"$1\" > '%4' 2> '%5'\n")
                    .arg(pidFile, chromium, dir.filePath(QStringLiteral("profile")),
                        dir.filePath(QStringLiteral("dom.html")),
                        dir.filePath(QStringLiteral("chromium.log")))
                    .toUtf8());
            // Without the owner execute bit the opener could not run the wrapper.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // No display and no desktop: the opener falls back on $BROWSER.
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID" })
            qunsetenv(name);
        // HOME and the XDG folders point into the temporary folder, so any configuration the
        // opener or browser reads or writes lands there.
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        // The opener replaces %s with the URL when it runs $BROWSER.
        qputenv("BROWSER", (wrapper + QStringLiteral(" %s")).toUtf8());

        // An empty function puts back the program's default opener, in place of a recording one.
        agenda::setPageOpener({}); // the program's own opener
        agenda::openPage(agenda::pageAddress(
            server.address(), QStringLiteral("0140000000"), QStringLiteral("+33 1 23&sda=9")));

        QJsonObject seen;
        // Polls every 100 ms for up to 90 s. Requests outside /cgi-bin/ are ignored.
        QDeadlineTimer deadline(90000);
        while (seen.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(100);
            for (const QJsonObject &request : server.requests()) {
                if (request.value("path").toString().startsWith(QLatin1String("/cgi-bin/")))
                    seen = request;
            }
        }
        // If the PID file is missing, pid stays 0, and alive(0) is false, so the waits and kills
        // below are skipped.
        pid_t pid = 0;
        {
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly))
                pid = pid_t(file.readAll().trimmed().toInt());
        }
        // Chromium leaves by itself once it has the page; stop it if it lingers.
        QDeadlineTimer exit(20000);
        while (alive(pid) && !exit.hasExpired())
            QTest::qWait(100);
        if (alive(pid)) {
            ::kill(pid, SIGTERM);
            QTest::qWait(2000);
            if (alive(pid))
                ::kill(pid, SIGKILL);
        }

        // On failure, prints every path the server did get.
        QVERIFY2(!seen.isEmpty(), qPrintable(server.requestedPaths().join(' ')));
        QCOMPARE(seen.value("path").toString(), page);
        // A "Chrome" User-Agent shows the request came from the browser, not from some other HTTP
        // client.
        QVERIFY2(
            seen.value("headers").toObject().value("User-Agent").toString().contains(QLatin1String("Chrome")),
            qPrintable(seen.value("headers").toObject().value("User-Agent").toString()));
    }
};

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
