#include "application.h"

#include <cstdio>
#include <exception>

TRingletApplication::TRingletApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Ringlet"));
    setApplicationDisplayName(QStringLiteral("Ringlet"));
    // The program ends when the main window closes, not when the last window
    // does: a question box closing while the main window is hidden must not
    // end it.
    setQuitOnLastWindowClosed(false);
}

bool TRingletApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportException(QString::fromUtf8(e.what()));
    } catch (...) {
        reportException(QStringLiteral("Exception inconnue"));
    }
    return false;
}

void TRingletApplication::reportException(const QString &message)
{
    std::fprintf(stderr, "ringlet: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!m_reporter)
        return;
    try {
        m_reporter(message);
    } catch (...) {
        std::fprintf(stderr, "ringlet: the exception report itself failed\n");
    }
}
