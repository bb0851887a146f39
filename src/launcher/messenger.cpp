/*
 * Delivers one dial request to a running instance over a Unix stream socket found in the private
 * directory, and turns the outcome into the process exit code. runMessenger first rejects
 * over-long requests. It then makes repeated passes over the listed sockets until one accepts a
 * connection from a process of the same user, or until kStartWaitMs has passed. exchange sends the
 * encoded request on that connection, waits for a fixed-size reply and maps it to 0 when the
 * request was handled, 1 when delivery or the answer failed, and 2 when it was refused.
 */
#include "messenger.h"

#include "handover/frame.h"
#include "handover/rundir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// How long a messenger waits for an instance that holds the marker but does
// not serve its socket yet (it is still starting).
constexpr int kStartWaitMs = 5000;
constexpr int kRetryMs = 20;

long long nowMs()
{
    struct timespec ts {
    };
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock keeps the deadline unaffected by changes to the wall clock.
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int connectTo(const std::string &path)
{
    struct sockaddr_un address {
    };
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL copied below, so a path that fills the whole
    // field is rejected rather than cut short.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Only an instance of our own user may receive the request.
    const auto peer = handover::peerOf(fd);
    // A socket served by another user's process is closed and treated as unreachable, so the
    // caller goes on to the next path.
    if (!peer || peer->uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE that
        // would end the process; a partial send resumes from the byte offset already sent.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the reply, however long the handling takes (the user may be answering
// a question). Empty when the receiver went away first.
std::string readReply(int fd)
{
    std::string reply;
    char buffer[handover::kReplySize];
    while (reply.size() < handover::kReplySize) {
        // Only the bytes still missing are requested, so nothing past the reply is read; a short
        // read is followed by more reads until kReplySize bytes are in, and end of stream or an
        // error yields the empty result that exchange reports as the instance ending.
        const ssize_t n = ::read(fd, buffer, handover::kReplySize - reply.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
}

int exchange(int fd, const std::string &request)
{
    if (!sendAll(fd, handover::encodeRequest(request))) {
        std::fprintf(stderr,
            "ringlet: the running instance closed the connection; the dial request was not delivered\n");
        ::close(fd);
        return 1;
    }
    const std::string reply = readReply(fd);
    ::close(fd);
    if (reply.empty()) {
        std::fprintf(stderr, "ringlet: the running instance ended before it had handled the dial request\n");
        return 1;
    }
    const auto status = handover::parseReply(reply);
    if (!status) {
        std::fprintf(
            stderr, "ringlet: the running instance gave an answer this program does not understand\n");
        return 1;
    }
    if (*status != handover::Status::Done) {
        std::fprintf(stderr, "ringlet: dial request refused: %s\n", handover::describe(*status));
        // Refusal uses exit code 2, like the length check in runMessenger, which keeps it apart
        // from the code 1 used for delivery failures.
        return 2;
    }
    return 0;
}

} // namespace

int runMessenger(const std::string &dir, const std::string &request)
{
    const std::size_t chars = handover::countChars(request);
    if (chars > handover::kMaxRequestChars) {
        std::fprintf(stderr, "ringlet: the dial request is %zu characters long; at most %zu are accepted\n",
            chars, handover::kMaxRequestChars);
        return 2;
    }
    // The deadline limits only the search for an answering instance; once connected, exchange
    // waits for the reply without limit.
    const long long deadline = nowMs() + kStartWaitMs;
    for (;;) {
        for (const std::string &path : handover::listSockets(dir)) {
            const int fd = connectTo(path);
            // The first socket that connects takes the request and decides the exit code, even if
            // the exchange then fails; the remaining paths are not tried.
            if (fd >= 0)
                return exchange(fd, request);
        }
        // The deadline is checked only after a full pass, so each listed socket is tried at least
        // once. Example: with 5000 ms and 20 ms pauses, there are at most about 250 passes, plus
        // the time the connects take.
        if (nowMs() >= deadline)
            break;
        ::usleep(kRetryMs * 1000);
    }
    std::fprintf(stderr,
        "ringlet: no running Ringlet instance answered within %d seconds; the dial request was not "
        "delivered\n",
        kStartWaitMs / 1000);
    return 1;
}
