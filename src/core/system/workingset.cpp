/*
 * Finds a process by its executable's file name through /proc and pages out its memory. Executable
 * names come from /proc/PID/exe or comm, and the ranges to page out come from /proc/PID/maps,
 * filtered by privateMappings. Our own process is trimmed with malloc_trim and madvise; another
 * process goes through a pidfd and process_madvise, with each range advised separately. Every read
 * goes through readProcFile, which yields empty bytes on failure, so each caller treats an
 * unreadable file as nothing found.
 */
#include "system/workingset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcSystem, "ringlet.system", QtWarningMsg)

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace workingset
{

namespace
{

QString procPath(pid_t pid, const char *entry)
{
    // A pid of 0 means our own process, read through /proc/self.
    return pid == 0 ? QStringLiteral("/proc/self/%1").arg(QLatin1String(entry))
                    : QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
};

// Private mappings that may be paged out: readable or writable ones, not the
// kernel's own ([vvar], [vdso], [vsyscall]); inaccessible reservations
// (guard pages, sanitizer shadow) are left alone.
std::vector<Mapping> privateMappings(pid_t pid)
{
    std::vector<Mapping> result;
    const QByteArray maps = readProcFile(procPath(pid, "maps"));
    for (const QByteArray &line : maps.split('\n')) {
        // A maps line reads "start-end perms offset dev inode [name]"; simplified() collapses the
        // padding so that split gives one entry per field, and the name is fields[5] only when
        // present.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray &perms = fields[1];
        // perms[3] is 'p' for a private mapping; a mapping that is neither readable nor writable
        // is skipped.
        if (perms.size() < 4 || perms[3] != 'p' || (perms[0] != 'r' && perms[1] != 'w'))
            continue;
        if (fields.size() >= 6) {
            const QByteArray &name = fields[5];
            if (name == "[vvar]" || name == "[vdso]" || name == "[vsyscall]" || name == "[vvar_vclock]")
                continue;
        }
        const qsizetype dash = fields[0].indexOf('-');
        bool okStart = false;
        bool okEnd = false;
        Mapping map { fields[0].left(dash).toULongLong(&okStart, 16),
            fields[0].mid(dash + 1).toULongLong(&okEnd, 16) };
        if (dash > 0 && okStart && okEnd && map.end > map.start)
            result.push_back(map);
    }
    return result;
}

} // namespace

QString ownExecutableName()
{
    return executableName(0).value_or(QString());
}

std::optional<QString> executableName(pid_t pid)
{
    QString target = QFile::symLinkTarget(procPath(pid, "exe"));
    if (!target.isEmpty()) {
        // A replaced executable (after an upgrade) reads "name (deleted)".
        const QLatin1String deleted(" (deleted)");
        // The suffix is cut only when no file with the suffixed name exists, so an executable
        // really named that way keeps it.
        if (target.endsWith(deleted) && !QFileInfo::exists(target))
            target.chop(deleted.size());
        return QFileInfo(target).fileName();
    }
    QByteArray comm = readProcFile(procPath(pid, "comm"));
    if (comm.isEmpty())
        return std::nullopt;
    if (comm.endsWith('\n'))
        comm.chop(1);
    return QString::fromUtf8(comm);
}

std::optional<pid_t> findProcess(const QString &exeName)
{
    if (exeName.isEmpty())
        return std::nullopt;
    // Checking ourselves first makes our own process win over any other with the same name, even
    // one with a lower id.
    if (executableName(0) == exeName)
        return ::getpid();
    std::vector<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    // Sorted so that the lowest matching id is returned; a process whose exe and comm both cannot
    // be read gives nullopt, which never equals a name.
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        if (executableName(pid) == exeName)
            return pid;
    }
    return std::nullopt;
}

void trimSelf()
{
    ::malloc_trim(0);
    for (const Mapping &map : privateMappings(0)) {
        // Failures (locked or special mappings) leave that mapping as it is.
        ::madvise(reinterpret_cast<void *>(map.start), map.end - map.start, MADV_PAGEOUT);
    }
}

void trimOther(pid_t pid)
{
#if defined(SYS_pidfd_open) && defined(SYS_process_madvise)
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return;
    for (const Mapping &map : privateMappings(pid)) {
        iovec range { reinterpret_cast<void *>(map.start), map.end - map.start };
        // EPERM means we lack the right to act on that process, so the remaining ranges are not
        // tried; any other error skips only that range.
        if (::syscall(SYS_process_madvise, pidfd, &range, 1, MADV_PAGEOUT, 0) < 0 && errno == EPERM)
            break; // not ours to trim
    }
    ::close(pidfd);
#else
    (void)pid;
#endif
}

qint64 residentKiB(pid_t pid)
{
    const QByteArray status = readProcFile(procPath(pid, "status"));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            // Example: "VmRSS:     1234 kB" gives "1234 kB" after mid(6) and simplified(), whose
            // first word is 1234.
            const qint64 kib = line.mid(6).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? kib : -1;
        }
    }
    return -1;
}

} // namespace workingset

void LibererProcessus(const QString &exeName)
{
    const auto pid = workingset::findProcess(exeName);
    if (!pid)
        return;
    if (*pid == ::getpid())
        workingset::trimSelf();
    else
        workingset::trimOther(*pid);
    qCDebug(lcSystem) << "trimmed" << exeName << *pid;
}
