// Child processes of a test: waiting for one, and stopping those left.
#pragma once

#include <QObject>
#include <QProcess>

namespace testing_children
{

// QProcess::waitForFinished() is false for a process that has already ended.
inline bool ended(QProcess *process, int timeoutMs)
{
    return process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
}

// Kills and deletes every QProcess child of owner that is still there.
inline void killAll(QObject *owner)
{
    for (QProcess *process : owner->findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
        delete process;
    }
}

} // namespace testing_children
