/*
 * Keeps the per-user folder of lock files and sockets through which launchers find running
 * instances. privateDir picks and checks the folder. Running instances hold the marker file with a
 * shared lock, and an exclusive probe tells whether any instance runs. claimInstance takes the
 * exclusive per-pid lock and sweeps the files of dead instances. listSockets returns live socket
 * paths, earliest first, and peerOf reads the kernel credentials of a connected peer. An unheld
 * per-pid lock means a dead instance, because the kernel drops flock locks when their holder
 * exits.
 */
#include "rundir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handover
{
namespace
{

bool setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

// A folder we may keep sockets in: created 0700 if missing, otherwise it must
// be a real folder of ours with mode 0700.
bool usableFolder(const std::string &path, std::string *error)
{
    // EEXIST is the normal case for an existing folder; the checks below then apply to it as well.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return setError(error, path + ": " + std::strerror(errno));
    struct stat st {
    };
    // lstat rather than stat, so a symbolic link to a folder fails the folder check instead of
    // being followed.
    if (::lstat(path.c_str(), &st) != 0)
        return setError(error, path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return setError(error, path + " is not a folder");
    if (st.st_uid != ::getuid())
        return setError(error, path + " belongs to another user");
    // The mask includes the setuid, setgid and sticky bits, so a folder with mode 1700 is refused
    // too.
    if ((st.st_mode & 07777) != 0700)
        return setError(error, path + " is open to other users (mode must be 0700)");
    return true;
}

// Retries only when a signal interrupted the call. Any other failure returns false with errno left
// for the caller.
bool tryLock(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Accepts only digits before the suffix: "1234.sock" gives 1234, while "abc.sock", ".sock" and
// "12.sock.old" give nullopt. The bound is checked before each multiply, so a value longer than
// nine digits is refused before it can overflow.
std::optional<pid_t> pidOfEntry(const char *name, const char *suffix)
{
    const std::size_t len = std::strlen(name), suffixLen = std::strlen(suffix);
    if (len <= suffixLen || std::strcmp(name + len - suffixLen, suffix) != 0)
        return std::nullopt;
    pid_t pid = 0;
    for (std::size_t i = 0; i < len - suffixLen; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 99999999)
            return std::nullopt;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

void forEachSocket(const std::string &dir, auto &&callback)
{
    // A folder that cannot be opened yields no sockets.
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder))
        if (const auto pid = pidOfEntry(entry->d_name, ".sock"))
            callback(*pid);
    ::closedir(folder);
}

} // namespace

std::optional<std::string> privateDir(std::string *error)
{
    std::string reasons;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is skipped. When the runtime folder is unusable, its reason is
    // kept and reported together with the fallback's.
    if (runtime && runtime[0] == '/') {
        std::string why;
        const std::string path = std::string(runtime) + "/ringlet";
        if (usableFolder(path, &why))
            return path;
        reasons = why + "; ";
    }
    std::string why;
    const std::string fallback = "/tmp/ringlet-" + std::to_string(::getuid());
    if (usableFolder(fallback, &why))
        return fallback;
    setError(error, reasons + why);
    return std::nullopt;
}

std::string markerPath(const std::string &dir)
{
    return dir + "/instance.lock";
}

std::string instanceLockPath(const std::string &dir, pid_t pid)
{
    return dir + "/" + std::to_string(pid) + ".lock";
}

std::string instanceSocketPath(const std::string &dir, pid_t pid)
{
    return dir + "/" + std::to_string(pid) + ".sock";
}

int openMarker(const std::string &dir)
{
    // O_NOFOLLOW refuses a symbolic link placed under the marker's name.
    return ::open(markerPath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool instanceRunning(int markerFd)
{
    // A successful exclusive probe means no instance holds the shared lock, so it is released at
    // once. A failure counts as a running instance only for EWOULDBLOCK.
    if (tryLock(markerFd, LOCK_EX | LOCK_NB)) {
        tryLock(markerFd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool holdMarker(int markerFd)
{
    // Shared, so several full instances can hold it together. Without LOCK_NB, this waits while a
    // probe holds it exclusively.
    return tryLock(markerFd, LOCK_SH);
}

int claimInstance(const std::string &dir, pid_t pid)
{
    const std::string ownLock = instanceLockPath(dir, pid);
    const int fd = ::open(ownLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || !tryLock(fd, LOCK_EX | LOCK_NB)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // A socket whose lock nobody holds belongs to an instance that died.
    forEachSocket(dir, [&](pid_t other) {
        if (other == pid)
            return;
        const std::string lock = instanceLockPath(dir, other);
        const int otherFd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // A lock that someone else holds marks a live instance, whose files stay. A missing lock
        // file, or one this process can lock, means the owner died: its socket is removed, and its
        // lock file too when it was opened.
        if (otherFd >= 0 && !tryLock(otherFd, LOCK_EX | LOCK_NB)) {
            ::close(otherFd);
            return;
        }
        ::unlink(instanceSocketPath(dir, other).c_str());
        if (otherFd >= 0) {
            ::unlink(lock.c_str());
            ::close(otherFd);
        }
    });
    return fd;
}

std::vector<std::string> listSockets(const std::string &dir)
{
    struct Entry {
        std::string path;
        struct timespec since;
    };
    std::vector<Entry> entries;
    forEachSocket(dir, [&](pid_t pid) {
        Entry entry { instanceSocketPath(dir, pid), {} };
        struct stat st {
        };
        // Only entries that really are sockets are listed.
        if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            return;
        entry.since = st.st_mtim;
        entries.push_back(std::move(entry));
    });
    // Earliest modification time first, with nanoseconds breaking ties within a second and the
    // path breaking full ties, so the order is stable.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.since.tv_sec != b.since.tv_sec)
            return a.since.tv_sec < b.since.tv_sec;
        if (a.since.tv_nsec != b.since.tv_nsec)
            return a.since.tv_nsec < b.since.tv_nsec;
        return a.path < b.path;
    });
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (auto &entry : entries)
        paths.push_back(std::move(entry.path));
    return paths;
}

std::optional<Peer> peerOf(int socketFd)
{
    struct ucred cred {
    };
    socklen_t len = sizeof cred;
    // SO_PEERCRED returns the credentials the kernel recorded for the peer; a short answer counts
    // as failure.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return Peer { cred.uid, cred.pid };
}

} // namespace handover
