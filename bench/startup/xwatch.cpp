/*
 * Runs a private Xvfb and watches its root window to time the first drawing of a new window. The
 * Xvfb constructor reads the display number that Xvfb writes to a pipe. DrawWatch opens one
 * connection, listens for window creation and mapping under the root, and asks the Damage
 * extension to report on each created window. waitDrawn returns at the first damage report for a
 * window already mapped. mapped is cleared at each waitDrawn, so one DrawWatch can time successive
 * processes in turn.
 */
#include "xwatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <csignal>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <unistd.h>

namespace bench
{

Xvfb::Xvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const std::string fd = std::to_string(fds[1]);
    // With -displayfd, Xvfb writes the display number it chose, ending with a newline, to that
    // descriptor. The write end is closed in this process so the read sees end of file if Xvfb
    // dies.
    m_pid = spawn("/usr/bin/Xvfb", { "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp" });
    ::close(fds[1]);
    std::string number;
    char ch;
    struct pollfd p {
        fds[0], POLLIN, 0
    };
    // Reads one byte at a time until the newline, waiting up to 10 s for each byte: "3\n" gives
    // ":3". An empty number leaves ok() false.
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

Xvfb::~Xvfb()
{
    if (m_pid > 0)
        stop(m_pid);
}

namespace
{
// Windows come and go while we watch them: a request on one that is already
// gone is not an error for us.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

struct DrawWatch::State {
    Display *dpy = nullptr;
    int damageEvent = 0;
    std::set<Window> mapped;
};

DrawWatch::DrawWatch(const std::string &display)
    : d(std::make_unique<State>())
{
    XSetErrorHandler(ignoreErrors);
    d->dpy = XOpenDisplay(display.c_str());
    int damageError = 0;
    // Without a connection or the Damage extension, dpy stays null and ok() reports false.
    if (!d->dpy || !XDamageQueryExtension(d->dpy, &d->damageEvent, &damageError)) {
        if (d->dpy)
            XCloseDisplay(d->dpy);
        d->dpy = nullptr;
        return;
    }
    // SubstructureNotifyMask on the root brings CreateNotify and MapNotify for the root's direct
    // children, the top-level windows.
    XSelectInput(d->dpy, DefaultRootWindow(d->dpy), SubstructureNotifyMask);
    XSync(d->dpy, False);
}

DrawWatch::~DrawWatch()
{
    if (d->dpy)
        XCloseDisplay(d->dpy);
}

bool DrawWatch::ok() const
{
    return d->dpy != nullptr;
}

double DrawWatch::waitDrawn(Clock::time_point start, int timeoutMs)
{
    // Cleared so that windows mapped by an earlier process cannot end this wait.
    d->mapped.clear();
    const int fd = ConnectionNumber(d->dpy);
    for (;;) {
        // Events already read into the queue are handled first, because poll only sees data still
        // unread on the socket.
        while (XPending(d->dpy)) {
            XEvent event;
            XNextEvent(d->dpy, &event);
            if (event.type == CreateNotify) {
                // Watch the window's drawing from its creation on, so that no
                // drawing can slip between its mapping and our request.
                XDamageCreate(d->dpy, event.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(d->dpy);
            } else if (event.type == MapNotify) {
                d->mapped.insert(event.xmap.window);
            } else if (event.type == d->damageEvent + XDamageNotify) {
                // Damage reports arrive with the base code from XDamageQueryExtension plus
                // XDamageNotify. Only a report for a mapped window ends the wait.
                const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(&event);
                if (d->mapped.count(damage->drawable))
                    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (elapsed > timeoutMs)
            return -1;
        // The 50 ms poll bounds how late the timeout is noticed when no events come.
        struct pollfd p {
            fd, POLLIN, 0
        };
        ::poll(&p, 1, 50);
    }
}

} // namespace bench
