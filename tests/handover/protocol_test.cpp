// The hand-over's plain pieces: the messenger's request text, the frames both
// sides exchange, and the private folder with its instance files.
#include "handover/arguments.h"
#include "handover/frame.h"
#include "handover/rundir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using handover::ParsedRequest;

// Each case puts "ringlet" in front as argv[0], so joinArguments is expected to skip argv[0], join
// the rest with nothing between them, and drop every double quote wherever it stands.
TEST(Arguments, JoinedByTheDesignsRule)
{
    // One row: the arguments that follow the program name, and the single text they must join
    // into.
    struct Case {
        std::vector<const char *> args;
        std::string expected;
    };
    const Case cases[] = {
        { { "delphi:0123456789" }, "delphi:0123456789" },
        { { "delphi:0123", "456" }, "delphi:0123456" }, // nothing between arguments
        { { "delphi:01 23 45|7" }, "delphi:01 23 45|7" }, // blanks inside an argument stay
        { { "\"delphi:01 23\"", "\"|7\"" }, "delphi:01 23|7" }, // quotes dropped
        { { "del\"phi\":0\"1" }, "delphi:01" }, // ... wherever they stand
        { { "delphi:%2001", "", "|4" }, "delphi:%2001|4" }, // empty arguments add nothing
        { { "delphi:Zoé|é" }, "delphi:Zoé|é" }, // bytes pass untouched
    };
    for (const Case &c : cases) {
        // argv[0] must not show up in the result: { "delphi:0123", "456" } gives "delphi:0123456",
        // not a text that starts with "ringlet".
        std::vector<const char *> argv { "ringlet" };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The expected text is streamed as the failure message, so a failing row names itself.
        EXPECT_EQ(handover::joinArguments(static_cast<int>(argv.size()), argv.data()), c.expected)
            << c.expected;
    }
    // A pair of quotes with nothing between them gives the empty text, not a lone quote.
    EXPECT_EQ(handover::withoutQuotes("\"\""), "");
}

// countChars counts UTF-8 characters, not bytes: "é€😀" is 2 + 3 + 4 = 9 bytes but 3 characters.
TEST(Frame, CharactersAreCountedNotBytes)
{
    EXPECT_EQ(handover::countChars(""), 0u);
    EXPECT_EQ(handover::countChars("abc"), 3u);
    EXPECT_EQ(handover::countChars("é€😀"), 3u);
    // A lead byte without all of its continuation bytes counts as one character per byte, so a
    // three-byte sequence cut after two bytes counts 2.
    EXPECT_EQ(handover::countChars("\xC3"), 1u); // truncated sequence: one per byte
    EXPECT_EQ(handover::countChars("\xE2\x82"), 2u);
    // The stray 0xFF counts one, and the valid two-byte é after it counts one more, which gives 2.
    EXPECT_EQ(handover::countChars("\xFF\xC3\xA9"), 2u); // invalid byte, then é
}

// Round trips at the edge: 255 ASCII characters and 255 two-byte "é" (510 bytes) must both parse
// Complete, so the limit is counted in characters.
TEST(Frame, RequestRoundTripAtTheLimits)
{
    const std::string ascii255(255, '7');
    std::string wide255;
    for (int i = 0; i < 255; ++i)
        wide255 += "é";
    // The empty text is included: an empty payload must still make a complete frame.
    for (const std::string &text :
        { std::string(), std::string("delphi:0123456789|42"), ascii255, wide255 }) {
        const std::string frame = handover::encodeRequest(text);
        const ParsedRequest parsed = handover::parseRequest(frame);
        ASSERT_EQ(parsed.state, ParsedRequest::State::Complete) << text;
        EXPECT_EQ(parsed.text, text);
        // consumed equals the whole frame, so a reader can drop exactly these bytes from its
        // buffer and keep whatever follows.
        EXPECT_EQ(parsed.consumed, frame.size());
        // Every proper prefix is incomplete, never an error.
        for (std::size_t n = 0; n < frame.size(); ++n)
            ASSERT_EQ(handover::parseRequest(std::string_view(frame).substr(0, n)).state,
                ParsedRequest::State::NeedMore)
                << n;
    }
}

// Each broken input must be judged from the shortest prefix that shows the fault, so a reader can
// answer without waiting for more bytes.
TEST(Frame, BadRequestsAreTold)
{
    using State = ParsedRequest::State;
    std::string wrongVersion = handover::encodeRequest("x");
    // The test treats byte 4 of an encoded frame as the version: setting it to 2 and cutting after
    // five bytes must already give BadVersion.
    wrongVersion[4] = 2;
    std::string wrongKind = handover::encodeRequest("x");
    // Byte 5 is treated as the kind: an unknown kind is Malformed as soon as six bytes have
    // arrived.
    wrongKind[5] = 9;
    std::string hugeLength = handover::encodeRequest("");
    // Byte 6 lies in the length field. With it set to 0xFF, the eight-byte prefix alone must be
    // judged TooLong, so the length is checked before any payload is read.
    hugeLength[6] = '\xFF';
    struct Case {
        std::string bytes;
        State expected;
    };
    // "RGX" goes wrong only at its third byte, yet it is Malformed and not NeedMore. 1020 ASCII
    // characters (255 × 4 bytes, the most that 255 characters of four-byte UTF-8 could take) must
    // still be refused, because the limit is on characters.
    const Case cases[] = {
        { "GET / HTTP/1.0\r\n", State::Malformed },
        { "RGX", State::Malformed }, // wrong from its third byte on
        { wrongVersion.substr(0, 5), State::BadVersion },
        { wrongKind.substr(0, 6), State::Malformed },
        { hugeLength.substr(0, 8), State::TooLong }, // told before the payload arrives
        { handover::encodeRequest(std::string(256, '1')), State::TooLong },
        { handover::encodeRequest(std::string(4 * 255, '1')), State::TooLong },
    };
    // The input bytes are streamed as the failure message, so the failing row can be seen.
    for (const Case &c : cases)
        EXPECT_EQ(handover::parseRequest(c.bytes).state, c.expected) << c.bytes;
}

TEST(Frame, TextEndsAtItsFirstZeroByteAndExtraBytesAreNotPartOfIt)
{
    // The length-taking std::string constructor keeps the zero byte in the nine-byte payload;
    // parsing must end the text there, which gives "0123".
    const ParsedRequest cut = handover::parseRequest(handover::encodeRequest(std::string("0123\0tail", 9)));
    ASSERT_EQ(cut.state, ParsedRequest::State::Complete);
    EXPECT_EQ(cut.text, "0123");

    const std::string frame = handover::encodeRequest("abc");
    // Bytes after a complete frame are not part of it: consumed counts only the frame, so
    // "garbage" is left for the next parse.
    const ParsedRequest trailing = handover::parseRequest(frame + "garbage");
    ASSERT_EQ(trailing.state, ParsedRequest::State::Complete);
    EXPECT_EQ(trailing.text, "abc");
    EXPECT_EQ(trailing.consumed, frame.size());
}

TEST(Frame, Replies)
{
    // Each of the three statuses must come back unchanged through encodeReply and parseReply.
    for (auto status : { handover::Status::Done, handover::Status::TooLong, handover::Status::Refused })
        EXPECT_EQ(handover::parseReply(handover::encodeReply(status)), status);
    // Five bytes are one short of a reply, so parseReply yields an empty result rather than
    // guessing.
    EXPECT_FALSE(handover::parseReply("RGLT\x01")); // short
    // The string is built with an explicit length of 6 so that the last byte is kept. 0x63 is not
    // a known status.
    EXPECT_FALSE(handover::parseReply(std::string("RGLT\x01\x63", 6))); // unknown status
    // The explicit length keeps the trailing zero byte, which would otherwise end the literal;
    // only the version differs here.
    EXPECT_FALSE(handover::parseReply(std::string("RGLT\x02\x00", 6))); // other version
}

// For each test, points XDG_RUNTIME_DIR at a new folder under /tmp so that privateDir's folder is
// made there, then puts the variable back, or unsets it, so later tests see the same environment.
class PrivateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/ringlet-test-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        m_root = pattern;
        const char *old = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable is kept apart from an empty one, so TearDown can unset it instead of
        // setting it to "".
        m_saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved)
            ::setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        // remove_all also removes the ringlet subfolder and everything the test created inside it.
        fs::remove_all(m_root);
    }
    std::string m_root;
    // The variable's value before SetUp, or nullopt when it was unset.
    std::optional<std::string> m_saved;
};

TEST_F(PrivateFolder, CreatedUserOnlyAndRefusedWhenOpenOrALink)
{
    std::string error;
    // privateDir is expected to create "<runtime>/ringlet" and report problems through error.
    const auto dir = handover::privateDir(&error);
    ASSERT_TRUE(dir) << error;
    EXPECT_EQ(*dir, m_root + "/ringlet");
    struct stat st {
    };
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    // The 07777 mask keeps the permission bits plus setuid, setgid and sticky and drops the
    // file-type bits, so any extra bit fails the check.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A folder open to others is not used: the fallback under /tmp is.
    ::chmod(dir->c_str(), 0755);
    // Mode 0755 lets others read the folder, so privateDir must turn to "/tmp/ringlet-<uid>"
    // instead.
    const auto fallback = handover::privateDir(&error);
    ASSERT_TRUE(fallback) << error;
    EXPECT_EQ(*fallback, "/tmp/ringlet-" + std::to_string(::getuid()));

    // Nor is a link, wherever it points.
    fs::remove_all(*dir);
    // The target is a real 0700 folder, so the only ground left for refusal is that the path is a
    // symbolic link.
    fs::create_directory(m_root + "/elsewhere");
    ::chmod((m_root + "/elsewhere").c_str(), 0700);
    fs::create_directory_symlink(m_root + "/elsewhere", *dir);
    // A linked folder gives the same fallback path as the open folder did.
    EXPECT_EQ(handover::privateDir(&error), fallback);
}

TEST_F(PrivateFolder, MarkerTellsWhetherAFullInstanceRuns)
{
    const auto dir = handover::privateDir();
    ASSERT_TRUE(dir);
    // probe is a separate open of the marker. While nothing holds the marker,
    // instanceRunning(probe) must be false.
    const int probe = handover::openMarker(*dir);
    ASSERT_GE(probe, 0);
    EXPECT_FALSE(handover::instanceRunning(probe));

    // Another open file description, as another process would have.
    const int instance = handover::openMarker(*dir);
    // A hold taken through one descriptor must be seen through probe, which stands for a different
    // process.
    ASSERT_TRUE(handover::holdMarker(instance));
    EXPECT_TRUE(handover::instanceRunning(probe));
    const int second = handover::openMarker(*dir);
    // A second holdMarker succeeds while the first still holds, so holding the marker does not
    // shut others out.
    EXPECT_TRUE(handover::holdMarker(second)); // a second full instance runs beside the first
    ::close(instance);
    // Closing one holder leaves the other's hold in place: the marker counts as held until the
    // last holder closes.
    EXPECT_TRUE(handover::instanceRunning(probe));
    ::close(second);
    EXPECT_FALSE(handover::instanceRunning(probe));
    ::close(probe);
}

namespace
{
// Creates a listening Unix stream socket at path, standing in for a live instance's socket, and
// returns -1 when bind or listen fails.
int bindSocket(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {
    };
    address.sun_family = AF_UNIX;
    // snprintf keeps the path inside sun_path and zero-terminated; a longer path is cut short.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}
} // namespace

TEST_F(PrivateFolder, SocketsOfDeadInstancesAreRemovedAndTheOldestLiveOneComesFirst)
{
    const auto dir = handover::privateDir();
    ASSERT_TRUE(dir);
    // Instance 101 runs (its lock is held), instance 102 died (its lock is
    // free), instance 103 died without leaving a lock file.
    const int live = ::open(handover::instanceLockPath(*dir, 101).c_str(), O_RDWR | O_CREAT, 0600);
    // The exclusive flock held on live makes 101 read as running.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ::close(::open(handover::instanceLockPath(*dir, 102).c_str(), O_RDWR | O_CREAT, 0600));
    std::vector<int> sockets;
    // Sockets are made in the order 101, 102, 103 with 20 ms sleeps, so their creation times
    // differ and listSockets' oldest-first order is fixed.
    for (pid_t pid : { 101, 102, 103 }) {
        sockets.push_back(bindSocket(handover::instanceSocketPath(*dir, pid)));
        ::usleep(20000); // distinct creation times
    }
    ::close(::open((*dir + "/notes.sock.txt").c_str(), O_RDWR | O_CREAT, 0600)); // not ours: ignored

    // Listing alone removes nothing: all three sockets come back, 101 first, and notes.sock.txt is
    // skipped even though ".sock" appears in its name.
    const std::vector<std::string> before = handover::listSockets(*dir);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before.front(), handover::instanceSocketPath(*dir, 101));

    // Claiming pid 200 is where the dead are cleared: only 101's socket is left, 102's lock file
    // is gone, and 101's stays.
    const int own = handover::claimInstance(*dir, 200);
    ASSERT_GE(own, 0);
    EXPECT_EQ(
        handover::listSockets(*dir), std::vector<std::string> { handover::instanceSocketPath(*dir, 101) });
    EXPECT_FALSE(fs::exists(handover::instanceLockPath(*dir, 102)));
    EXPECT_TRUE(fs::exists(handover::instanceLockPath(*dir, 101)));
    // A second claim for the same pid while own is still open must fail with -1.
    EXPECT_EQ(handover::claimInstance(*dir, 200), -1); // our own lock is ours alone
    for (int fd : sockets)
        ::close(fd);
    ::close(own);
    ::close(live);
}
