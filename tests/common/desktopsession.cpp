/*
 * Starts and owns the programs an end-to-end test needs, all inside one private temporary folder.
 * DesktopSession builds one environment in its constructor and hands a copy of it to each Child it
 * launches. Variables added later, such as DISPLAY in start() and the bus address in
 * startAccessibilityBus(), therefore reach only programs launched after that call, so start() and
 * startAccessibilityBus() must come before the programs under test. Long-lived programs stay in
 * m_children until finish(); run() starts a short-lived one and stops it before returning. A step
 * that fails records a reason in m_error and gives false, null, an empty string or window 0.
 */
#include "desktopsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e
{

// Checks the condition before the deadline, so it runs at least once even when ms is 0. Between
// checks it handles pending Qt events for up to 50 ms and then sleeps 100 ms, so one round lasts
// at least 100 ms plus the time the condition takes.
bool waitUntil(int ms, const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // Handling events here keeps the queued signals and timers of the test's own objects
        // moving while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
}

// --- Child ------------------------------------------------------------------

Child::Child(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    // Standard output and standard error are kept apart: output() and waitForLine() see only
    // standard output, while finish() scans errorOutput() for sanitizer reports.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, args);
    // Waits up to 10 s. m_started stays false when the program could not be found or run, and
    // callers check started() before anything else.
    m_started = m_process.waitForStarted(10000);
}

Child::~Child()
{
    // Destroying a Child never leaves its program running, within the time limits of stop().
    stop();
}

bool Child::waitForExit(int ms)
{
    // A program that already exited, or never started, gives true at once; otherwise
    // waitForFinished gives false when ms passes first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
}

QString Child::output()
{
    // Appends whatever has arrived since the last call, so m_output holds everything read so far
    // and repeated calls never lose earlier lines.
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output);
}

QString Child::errorOutput()
{
    m_errors += m_process.readAllStandardError();
    // Standard error is decoded with the local 8-bit codec, while standard output is decoded as
    // UTF-8.
    return QString::fromLocal8Bit(m_errors);
}

QString Child::waitForLine(const QString &pattern, int ms)
{
    const QRegularExpression re(pattern);
    QDeadlineTimer deadline(ms);
    for (;;) {
        // Searches all the output read so far on every round, not just new data, so a line printed
        // before the call still matches, and the first matching line wins. Lines are split only on
        // '\n', so a returned line may still carry a trailing '\r' or spaces, which callers trim.
        for (const QString &line : output().split(QLatin1Char('\n'))) {
            if (re.match(line).hasMatch())
                return line;
        }
        // Tested after the search, so output left by a program that has just exited is still
        // searched once. An exited program or an expired deadline gives an empty string.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // Waits for more output for at most 200 ms and at least 1 ms. With 50 ms left it waits 50
        // ms; a deadline that runs out just now gives 0, which is raised to 1.
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(200, deadline.remainingTime()))));
    }
}

void Child::stop()
{
    // Returns at once for programs that ended or never started, so stop() may be called any number
    // of times.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // On Unix, terminate() sends SIGTERM so the program can exit in order. SIGKILL follows only if
    // the program is still alive 3 s later, and the second wait bounds the whole stop at about 6
    // s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// --- ChromiumPolicy ----------------------------------------------------------

QString ChromiumPolicy::folder()
{
    // Chromium reads managed policies from this system folder, so creating a file here needs write
    // permission under /etc. A failure is reported through m_error, not by aborting.
    return QStringLiteral("/etc/chromium/policies/managed");
}

ChromiumPolicy::ChromiumPolicy(const QString &scheme, const QString &origin)
{
    if (!QDir().mkpath(folder())) {
        m_error = QStringLiteral("cannot make ") + folder();
        return;
    }
    // The test process's PID in the file name keeps apart the policies written by test processes
    // running side by side.
    const QString path
        = folder() + QStringLiteral("/ringlet-e2e-%1.json").arg(QCoreApplication::applicationPid());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + path;
        return;
    }
    // A single rule: pages from the given origin may open links of the given scheme.
    file.write(QStringLiteral("{\"AutoLaunchProtocolsFromOrigins\": [{\"protocol\": \"%1\", "
                              "\"allowed_origins\": [\"%2\"]}]}\n")
                   .arg(scheme, origin)
                   .toUtf8());
    // m_path is set only after the file was opened and written. After any failure written() is
    // false, and the destructor deletes only a file this object created.
    m_path = path;
}

ChromiumPolicy::~ChromiumPolicy()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

// --- DesktopSession -----------------------------------------------------------

DesktopSession::DesktopSession()
{
    const QString root = m_root.path();
    // Builds the folders the environment below points at: home for HOME, run for XDG_RUNTIME_DIR,
    // bin at the front of PATH, and www for serveHttp(). The run folder is then limited to its
    // owner (mode 0700), as the XDG base directory rules expect of a runtime folder.
    for (const char *sub : { "home/.config", "home/.local/share/applications", "run", "bin", "www" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700);
    m_binDir = root + QStringLiteral("/bin");

    m_env = QProcessEnvironment::systemEnvironment();
    // Removing these cuts the programs off from the desktop, session bus, data and config folders
    // and browser choice of the user running the tests. With XDG_CONFIG_HOME and XDG_DATA_HOME
    // gone, XDG programs fall back to .config and .local/share under the new HOME.
    for (const char *name : { "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_TYPE",
             "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "BROWSER" })
        m_env.remove(QString::fromLatin1(name));
    m_env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    // Makes Qt programs use X11, where Xvfb, openbox and xdotool work, even when the host runs
    // Wayland.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The private bin folder comes first, so a program named ringlet is found there before any
    // other on the PATH.
    m_env.insert(QStringLiteral("PATH"), m_binDir + QLatin1Char(':') + m_env.value(QStringLiteral("PATH")));
    // In a sanitizer build, AddressSanitizer reports go to files that
    // finish() reads (they also cover messengers a browser starts);
    // UndefinedBehaviorSanitizer reports stay on standard error, read from
    // the programs started here. Other programs ignore these variables.
    m_env.insert(QStringLiteral("ASAN_OPTIONS"),
        m_env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":log_path=") + root
            + QStringLiteral("/sanitizer"));
    // Unlike ASAN_OPTIONS, this replaces any value inherited from the test's environment.
    m_env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=1"));
}

QString DesktopSession::finish()
{
    // Messengers are killed with SIGKILL and without waiting, before the children are stopped,
    // because stop() cannot reach them. messengerPids() is empty until installRinglet() has run.
    for (qint64 pid : messengerPids())
        ::kill(pid_t(pid), SIGKILL);
    // Matches an UndefinedBehaviorSanitizer "runtime error:" message, or the header of an
    // AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report.
    static const QRegularExpression report(
        QStringLiteral("runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer"));
    QString reports;
    // Children are stopped newest first. The programs under test end before the window manager,
    // and Xvfb, which start() launches first, ends last.
    while (!m_children.empty()) {
        m_children.back()->stop();
        // Read after stop(), so it also holds what the program printed while shutting down, which
        // is where leak reports appear.
        const QString errors = m_children.back()->errorOutput();
        const auto found = report.match(errors);
        if (found.hasMatch())
            reports += errors.mid(
                std::max<qsizetype>(0, errors.lastIndexOf(QLatin1Char('\n'), found.capturedStart())));
        m_children.pop_back();
    }
    const QDir root(m_root.path());
    // AddressSanitizer adds the process ID to log_path, so each reporting process leaves its own
    // sanitizer.<pid> file here. Files already read by an earlier call are read again by a later
    // one.
    for (const QString &name : root.entryList({ QStringLiteral("sanitizer.*") }, QDir::Files)) {
        QFile file(root.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            reports += QString::fromLocal8Bit(file.readAll());
    }
    // Empty when nothing was found. A second call finds no children left and gives only what the
    // files hold.
    return reports;
}

// m_root is destroyed only after this body, so the sanitizer files are still there for finish() to
// read. The reports are dropped here, so a test that wants them calls finish() itself first.
DesktopSession::~DesktopSession()
{
    // Messengers started by a browser are not our children: finish() stops
    // them by PID.
    finish();
}

// Looks the tools up on the test process's own PATH, not on the session's PATH with its private
// bin folder. For example, with xdotool and xprop both missing it gives "xdotool, xprop"; when
// every tool is found it gives an empty string.
QString DesktopSession::missingTools(const QStringList &tools)
{
    QStringList missing;
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing.join(QStringLiteral(", "));
}

Child *DesktopSession::launch(const QString &program, const QStringList &args)
{
    // The Child is kept even when it failed to start, so m_children keeps launch order. Stopping
    // it later does nothing.
    m_children.push_back(std::make_unique<Child>(program, args, m_env));
    if (!m_children.back()->started()) {
        m_error = program + QStringLiteral(" did not start");
        return nullptr;
    }
    // The pointer stays valid until finish() removes the Child; the destructor calls finish() as
    // well.
    return m_children.back().get();
}

QString DesktopSession::run(const QString &program, const QStringList &args, int *exitCode, int ms)
{
    // A local Child, so a program still running when ms passes is stopped as it goes out of scope.
    Child child(program, args, m_env);
    // ended is false both when the program did not start and when it did not finish in time. Both
    // cases give exit code -1 and an empty output.
    const bool ended = child.started() && child.waitForExit(ms);
    if (exitCode)
        *exitCode = ended ? child.exitCode() : -1;
    return ended ? child.output() : QString();
}

bool DesktopSession::start()
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // -displayfd 1 makes Xvfb pick a free display itself and print its number on standard output
    // once it accepts connections. -nolisten tcp keeps it off the network.
    Child *xvfb = launch(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!xvfb)
        return false;
    // A number printed alone on a line, such as "99", becomes the DISPLAY value ":99" below.
    const QString display = xvfb->waitForLine(QStringLiteral("^\\d+$"), 10000).trimmed();
    if (display.isEmpty()) {
        m_error = QStringLiteral("Xvfb gave no display");
        return false;
    }
    // Set after Xvfb was launched, so only openbox and later programs get it.
    m_env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    if (!launch(QStringLiteral("openbox"), {}))
        return false;
    // The window manager is up once it has announced itself on the root window.
    if (!waitUntil(10000, [this] {
            // xprop prints "window id" only once the property is set on the root window. Any other
            // output, or none within run()'s 15 s, counts as "not yet", and polling goes on until
            // 10 s have passed.
            return run(QStringLiteral("xprop"),
                { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                .contains(QLatin1String("window id"));
        })) {
        m_error = QStringLiteral("openbox did not come up");
        return false;
    }
    return true;
}

bool DesktopSession::startAccessibilityBus()
{
    // --nofork keeps dbus-daemon as the launched process, so finish() can stop it;
    // --print-address=1 writes the bus address on standard output.
    Child *bus = launch(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
            QStringLiteral("--print-address=1") });
    if (!bus)
        return false;
    m_sessionBus = bus->waitForLine(QStringLiteral("^unix:"), 10000).trimmed();
    if (m_sessionBus.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    // Only programs launched after this call join the new bus and turn on Qt's accessibility
    // bridge, so it must come before starting the application whose controls are read.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    m_env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return true;
}

QList<AccessibleNode> DesktopSession::accessibleTree(const QString &appName)
{
    // The accessibility bus address is asked for once, through the session bus, and then cached.
    // Before startAccessibilityBus() both addresses are empty, and the empty address is passed on
    // as it is.
    if (m_accessibilityBus.isEmpty() && !m_sessionBus.isEmpty())
        m_accessibilityBus = accessibilityBusAddress(m_sessionBus);
    return readAccessibleTree(m_accessibilityBus, appName);
}

bool DesktopSession::click(const QRect &onScreen)
{
    // An empty rectangle, one with zero or negative width or height, is refused without moving the
    // mouse.
    if (onScreen.isEmpty())
        return false;
    // QRect's centre uses the inclusive right and bottom edges: {10, 20, 100, 50} has right 109
    // and bottom 69, so the click lands at (59, 44).
    const QPoint centre = onScreen.center();
    // Button 1 is the left mouse button. The result is true only when xdotool exited with code 0.
    return xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

bool DesktopSession::installRinglet(const QByteArray &settings)
{
    // The built files come from the folder named by RINGLET_BIN_DIR in the test process's
    // environment.
    const QString built = qEnvironmentVariable("RINGLET_BIN_DIR");
    for (const char *name : { "ringlet", "libringlet_gui.so", "libringlet_core.so" }) {
        const QString file = QString::fromLatin1(name);
        // QFile::copy does not overwrite an existing file, so a second installRinglet() in the
        // same session fails here.
        if (!QFile::copy(built + QLatin1Char('/') + file, m_binDir + QLatin1Char('/') + file)) {
            m_error = QStringLiteral("cannot copy %1 from %2").arg(file, built);
            return false;
        }
    }
    // Recorded only after all three copies succeeded. messengerPids() compares process executables
    // against this path.
    m_ringletCopy = m_binDir + QStringLiteral("/ringlet");
    // The settings file sits beside the copy and is named after it, the place the persistence
    // tests expect it.
    QFile ini(m_binDir + QStringLiteral("/ringlet.ini"));
    // A short write counts as a failure, just like a failed open.
    if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size()) {
        m_error = QStringLiteral("cannot write the settings file");
        return false;
    }
    return true;
}

Child *DesktopSession::startRinglet(const QStringList &args)
{
    // Before installRinglet() m_ringletCopy is empty, and the launch fails.
    Child *child = launch(m_ringletCopy, args);
    // Only the first instance that starts is recorded as the full instance, so messengerPids()
    // treats later launches as messengers. A failed first launch records nothing, and the next
    // launch becomes the full instance.
    if (child && !m_fullInstancePid)
        m_fullInstancePid = child->pid();
    return child;
}

bool DesktopSession::waitForHandoverSocket(int ms) const
{
    // Uses the session's XDG_RUNTIME_DIR, which is the private run folder, not the test process's
    // own.
    const QDir dir(m_env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/ringlet"));
    // Sockets are not regular files, so the listing needs QDir::System to see them. Any *.sock
    // file in that folder ends the wait with true.
    return waitUntil(
        ms, [&] { return !dir.entryList({ QStringLiteral("*.sock") }, QDir::System).isEmpty(); });
}

QList<qint64> DesktopSession::messengerPids() const
{
    QList<qint64> pids;
    // Without an installed copy there is nothing to match, so no process is returned.
    if (m_ringletCopy.isEmpty())
        return pids;
    // Each process appears as a numeric folder under /proc; other names there are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == m_fullInstancePid)
            continue;
        // /proc/<pid>/exe links to the executable the process runs, and only exact matches with
        // the copy count. A ringlet installed elsewhere is never included, and a link that cannot
        // be read gives an empty target, which is skipped.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == m_ringletCopy)
            pids << pid;
    }
    return pids;
}

WindowId DesktopSession::waitForWindow(const QString &namePattern, const QList<WindowId> &except, int ms)
{
    WindowId found = 0;
    // waitUntil's result is not needed: found stays 0 unless a window was accepted.
    waitUntil(ms, [&] {
        // Each poll runs xdotool once. --onlyvisible leaves out windows that are not mapped, and
        // xdotool prints one decimal window ID per line.
        const QString out = run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                namePattern });
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // A line that is not a number converts to 0 and is skipped, like window 0.
            const WindowId id = line.trimmed().toULongLong();
            // except lets a caller wait for another window with the same name by passing the IDs
            // it already has.
            if (id && !except.contains(id)) {
                found = id;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool DesktopSession::xdotool(const QStringList &args)
{
    int code = -1;
    // run() leaves code at -1 when xdotool did not start or did not exit within 15 s, so both
    // count as failure.
    run(QStringLiteral("xdotool"), args, &code);
    return code == 0;
}

QString DesktopSession::phone(const QStringList &args)
{
    // Runs ringlet-phone from the build folder, not from the private bin folder, with the
    // session's environment. An empty string means it failed, timed out or printed nothing.
    return run(qEnvironmentVariable("RINGLET_BIN_DIR") + QStringLiteral("/ringlet-phone"), args);
}

bool DesktopSession::registerSchemeHandler()
{
    const QString source
        = qEnvironmentVariable("RINGLET_SOURCE_DIR") + QStringLiteral("/packaging/ringlet.desktop");
    const QString target
        = m_env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share/applications/ringlet.desktop");
    // The target is inside the session's temporary HOME. QFile::copy refuses to overwrite, so a
    // second call fails here.
    if (!QFile::copy(source, target)) {
        m_error = QStringLiteral("cannot copy ") + source;
        return false;
    }
    int code = -1;
    // xdg-mime runs with the session's environment, so the association is written under the
    // temporary HOME and the user's own settings are left alone.
    run(QStringLiteral("xdg-mime"),
        { QStringLiteral("default"), QStringLiteral("ringlet.desktop"),
            QStringLiteral("x-scheme-handler/delphi") },
        &code);
    // Both the exit code of the first call and this query's answer must confirm the association;
    // the answer is shown in the error.
    const QString handler = run(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/delphi") })
                                .trimmed();
    if (code != 0 || handler != QLatin1String("ringlet.desktop")) {
        m_error = QStringLiteral("xdg-mime did not register the handler (%1)").arg(handler);
        return false;
    }
    return true;
}

QString DesktopSession::serveHttp(const QString &name, const QByteArray &content)
{
    const QString www = m_root.path() + QStringLiteral("/www");
    QFile file(www + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        m_error = QStringLiteral("cannot write the page");
        return {};
    }
    // Closed before the server starts, so the whole page is on disk when it is first requested.
    file.close();
    Child *server = launch(QStringLiteral("python3"),
        { QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
            QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), www });
    if (!server)
        return {};
    static const QRegularExpression port(QStringLiteral("port (\\d+)"));
    // The startup line names the chosen port, for example "port 43521", and the capture takes the
    // digits.
    const auto match = port.match(server->waitForLine(QStringLiteral("port \\d+"), 10000));
    if (!match.hasMatch()) {
        m_error = QStringLiteral("the HTTP server gave no port");
        return {};
    }
    return QStringLiteral("http://127.0.0.1:") + match.captured(1);
}

WindowId DesktopSession::startChromium(const QString &url, const QString &namePattern, int ms)
{
    // The profile lives in the temporary folder, so each session starts Chromium without history
    // or settings from earlier runs.
    const QString profile = m_root.path() + QStringLiteral("/chromium");
    // The flags turn off the sandbox, the GPU, QUIC, the first-run and default-browser prompts,
    // syncing, background networking and component updates. The window is placed at 0,0 with a
    // size of 800 by 600.
    if (!launch(QStringLiteral("chromium"),
            { QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                QStringLiteral("--no-default-browser-check"), QStringLiteral("--user-data-dir=") + profile,
                QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=800,600"), url }))
        return 0;
    // A failed launch has already set m_error in launch() and returned 0 above; here 0 means no
    // matching window appeared within ms.
    const WindowId window = waitForWindow(namePattern, {}, ms);
    if (!window)
        m_error = QStringLiteral("no Chromium window named ") + namePattern;
    return window;
}

} // namespace e2e
