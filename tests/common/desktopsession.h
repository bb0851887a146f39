// A private X desktop for end-to-end tests: Xvfb and openbox on a free
// display, a temporary HOME and XDG_RUNTIME_DIR, a copy of the built ringlet
// with a settings file of its own, and the helpers the tests drive it with
// (xdotool, ringlet-phone, a loopback HTTP server, Chromium). Every process is
// started here and stopped here, by its PID; every wait is bounded.
#pragma once

#include "accessibletree.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace e2e
{

using WindowId = quint64; // an X window

// Polls condition every 100 ms until it holds or ms have passed.
bool waitUntil(int ms, const std::function<bool()> &condition);

// A started program, stopped (SIGTERM, then SIGKILL) when destroyed.
class Child final
{
public:
    Child(const QString &program, const QStringList &args, const QProcessEnvironment &env);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }
    bool waitForExit(int ms);
    int exitCode() const { return m_process.exitCode(); }
    // Reads standard output until a line matches, at most ms.
    QString waitForLine(const QString &pattern, int ms);
    // All of standard output read so far.
    QString output();
    // All of standard error read so far.
    QString errorOutput();
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
    bool m_started = false;
};

// A managed Chromium policy allowing one scheme from one origin, removed
// again when destroyed.
class ChromiumPolicy final
{
public:
    ChromiumPolicy(const QString &scheme, const QString &origin);
    ~ChromiumPolicy();
    static QString folder();
    bool written() const { return !m_path.isEmpty(); }
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

class DesktopSession final
{
public:
    DesktopSession();
    ~DesktopSession();

    // The names of the programs of tools not found on the PATH.
    static QString missingTools(const QStringList &tools);

    bool start(); // Xvfb + openbox
    // Stops every program started here and gives what the sanitizers of a
    // sanitizer build reported meanwhile (empty when all was clean).
    QString finish();
    // A D-Bus session for the programs started afterwards, with Qt's
    // accessibility bridge turned on, so their controls can be read.
    bool startAccessibilityBus();
    // The accessible objects of the running application of that name.
    QList<AccessibleNode> accessibleTree(const QString &appName);
    // A left click in the middle of a place on the screen.
    bool click(const QRect &onScreen);
    QString error() const { return m_error; }
    QProcessEnvironment environment() const { return m_env; }

    // Copies ringlet and its libraries to a private folder (so its settings
    // file and line configuration are its own) and writes the settings file.
    bool installRinglet(const QByteArray &settings);
    Child *startRinglet(const QStringList &args);
    bool waitForHandoverSocket(int ms) const;
    // Live processes of the copied ringlet other than the first one started
    // (the full instance): the messengers.
    QList<qint64> messengerPids() const;

    // A visible window whose name matches, not one of except; 0 after ms.
    WindowId waitForWindow(const QString &namePattern, const QList<WindowId> &except, int ms);
    bool xdotool(const QStringList &args);
    // Output of ringlet-phone (the running instance's simulated exchange).
    QString phone(const QStringList &args);

    // The installed desktop file copied to ~/.local/share/applications and
    // made the default handler of "delphi:" links.
    bool registerSchemeHandler();
    // Serves one file on 127.0.0.1; gives the origin ("http://127.0.0.1:N").
    QString serveHttp(const QString &name, const QByteArray &content);
    // Chromium on a fresh profile; gives its window once its name matches.
    WindowId startChromium(const QString &url, const QString &namePattern, int ms);

private:
    QString run(const QString &program, const QStringList &args, int *exitCode = nullptr, int ms = 15000);
    Child *launch(const QString &program, const QStringList &args);

    QTemporaryDir m_root;
    QString m_binDir;
    QString m_ringletCopy;
    qint64 m_fullInstancePid = 0;
    QProcessEnvironment m_env;
    QString m_error;
    QString m_sessionBus;
    QString m_accessibilityBus; // asked for once, on first use
    std::vector<std::unique_ptr<Child>> m_children; // stopped in reverse order
};

} // namespace e2e
