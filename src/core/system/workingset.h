// Working-set trimming: asks the system to release the resident memory of a
// process found by the file name of its executable. Ringlet calls it with
// its own executable's name at quiet moments (last call row gone, options
// face left).
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Finds the process whose executable's file name is exeName (exact, letter
// case counts) and trims it. When our own process carries that name, ours is
// the one trimmed. Reports nothing; another process that cannot be trimmed
// (permissions) is left as it is.
void LibererProcessus(const QString &exeName);

namespace workingset
{

// The file name of our own executable ("ringlet").
QString ownExecutableName();
// The file name of a process's executable: the target of /proc/PID/exe, or,
// where that cannot be read, /proc/PID/comm (15 characters at most).
std::optional<QString> executableName(pid_t pid);
// The process LibererProcessus would trim: ourselves when the name is ours,
// otherwise the first other process (lowest id) with that name.
std::optional<pid_t> findProcess(const QString &exeName);
// Releases our own resident memory: free heap pages back to the system, then
// our private mappings paged out.
void trimSelf();
// Best effort on another process (needs the right to act on it).
void trimOther(pid_t pid);
// VmRSS of a process in KiB; -1 when unknown.
qint64 residentKiB(pid_t pid = 0);

} // namespace workingset
