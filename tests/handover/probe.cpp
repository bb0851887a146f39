// Test helper: sends one dial request frame to a hand-over socket and prints
// the receiver's status ("status N"), or why it could not ("connect: ...",
// "eof"). Used to knock on an instance's socket as another user.
#include "handover/frame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 64;
    struct sockaddr_un address {
    };
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::printf("connect: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string frame = handover::encodeRequest(argv[2]);
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        std::printf("send: %s\n", std::strerror(errno));
        return 1;
    }
    std::string reply(handover::kReplySize, '\0');
    std::size_t got = 0;
    while (got < reply.size()) {
        const ssize_t n = ::read(fd, reply.data() + got, reply.size() - got);
        if (n <= 0) {
            std::printf("eof\n");
            return 1;
        }
        got += static_cast<std::size_t>(n);
    }
    const auto status = handover::parseReply(reply);
    std::printf("status %d\n", status ? static_cast<int>(*status) : -1);
    return 0;
}
