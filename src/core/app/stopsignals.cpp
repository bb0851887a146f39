/*
 * Turns the three stop signals into a Qt signal through a pipe: the handler only writes the signal
 * number as one byte, and a socket notifier on the read end calls drain() in the event loop, which
 * emits stopRequested once per byte. The constructor installs the handlers; the destructor puts
 * the defaults back.
 */
#include "stopsignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "ringlet.app")

namespace app
{
namespace
{

constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int signalNumber)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeEnd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking ends: a full pipe drops the byte rather than blocking inside the handler, and
    // drain() reads until read() fails instead of waiting. If no pipe can be made, no handler is
    // installed and the signals keep their default action.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "no stop-signal pipe:" << strerror(errno);
        return;
    }
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::drain);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

StopSignals::~StopSignals()
{
    struct sigaction action {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    // Cleared after the default handlers are restored and before the descriptors close, so no
    // handler writes to a closed descriptor.
    g_writeEnd = -1;
    delete m_notifier;
    for (const int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

void StopSignals::drain()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1) {
        qCInfo(lcApp) << "stop signal" << int(byte) << "received: closing the main window";
        emit stopRequested(byte);
    }
}

} // namespace app
