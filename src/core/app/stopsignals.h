// SIGTERM, SIGINT and SIGHUP (a session logout) turned into a Qt signal on the
// GUI thread, so the program can close its main window the normal way and
// save its settings instead of dying on the spot.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace app
{

class StopSignals final : public QObject
{
    Q_OBJECT
public:
    // Only one may exist at a time: it owns the process's handlers for these signals.
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signalNumber);

private:
    void drain();

    int m_pipe[2] = { -1, -1 };
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace app
