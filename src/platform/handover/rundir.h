// The user's private folder that holds the instance marker and the hand-over
// sockets, and the file-level pieces both sides of the hand-over use. Plain
// POSIX, so the launcher can use it without loading Qt.
//
//   instance.lock  held (shared) by every full instance while it runs
//   <pid>.lock     held (exclusive) by the full instance <pid>
//   <pid>.sock     the hand-over socket served by the full instance <pid>
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace handover
{

// $XDG_RUNTIME_DIR/ringlet, or /tmp/ringlet-<uid> when XDG_RUNTIME_DIR is
// unset or unusable. Created with mode 0700 when missing; refused unless it
// is a real folder (not a link) owned by this user with mode 0700.
std::optional<std::string> privateDir(std::string *error = nullptr);

std::string markerPath(const std::string &dir);
std::string instanceLockPath(const std::string &dir, pid_t pid);
std::string instanceSocketPath(const std::string &dir, pid_t pid);

// Opens the instance marker (created if missing); -1 on failure. The file
// descriptor is close-on-exec, so programs started later do not inherit it.
int openMarker(const std::string &dir);
// True when a full instance holds the marker.
bool instanceRunning(int markerFd);
// Marks this process as a running full instance until it ends.
bool holdMarker(int markerFd);

// Takes this process's own lock (the sign that its socket is live) and
// removes the files left behind by instances that died. The returned
// descriptor must stay open for the life of the process; -1 on failure.
int claimInstance(const std::string &dir, pid_t pid);

// The hand-over sockets in dir, the longest-running instance first.
std::vector<std::string> listSockets(const std::string &dir);

// The process at the other end of a connected Unix socket, as the kernel saw it.
struct Peer {
    uid_t uid;
    pid_t pid;
};
std::optional<Peer> peerOf(int socketFd);

} // namespace handover
