/*
 * Starts child processes with posix_spawn, times them to their exit, stops them, reads their
 * resident memory, and locates the built binaries. spawn builds the child's environment from
 * environ with the caller's entries replacing same-named ones, and by default sends the child's
 * output to /dev/null. runTimed chains spawn and waitExit between two steady-clock readings. stop
 * and waitExit both reap the child, so a pid is waited on by one of them. binDir drives floorDir
 * and ringletCopyIn, and falls back to this executable's folder unless RINGLET_BIN_DIR is set.
 */
#include "proc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace bench
{

pid_t spawn(const std::string &program, const std::vector<std::string> &args,
    const std::vector<std::string> &env, bool quiet)
{
    std::vector<std::string> environment;
    // An inherited entry whose name matches an override is dropped, and the overrides are appended
    // afterwards. For example, an inherited DISPLAY=:1 with an override "DISPLAY=:5" leaves only
    // DISPLAY=:5 in the child.
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const bool overridden = std::any_of(
            env.begin(), env.end(), [&](const std::string &o) { return o.substr(0, o.find('=')) == name; });
        if (!overridden)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // envp and argv point into environment and argvStrings, so those vectors must stay alive and
    // unchanged until posix_spawn returns.
    std::vector<char *> envp;
    for (auto &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings { program };
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 are opened on /dev/null.
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so program must be a path.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // On failure, rc carries the error and the caller gets -1.
    return rc == 0 ? pid : -1;
}

int waitExit(pid_t pid)
{
    int status = 0;
    // A wait interrupted by a signal is retried; any other waitpid error gives -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal gives -1, the same value as a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double runTimed(const std::string &program, const std::vector<std::string> &args, int *code)
{
    const auto start = Clock::now();
    const int exit = waitExit(spawn(program, args));
    const auto end = Clock::now();
    if (code)
        *code = exit;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void stop(pid_t pid, int timeoutMs)
{
    ::kill(pid, SIGTERM);
    // Polls with WNOHANG every 10 ms and returns once the child is reaped. If it has not ended by
    // timeoutMs, it gets SIGKILL and a blocking wait.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    waitExit(pid);
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // atol skips the spaces after "VmRSS:" and stops at the " kB" unit, leaving the number of KiB.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An odd count takes the middle value; an even count averages the two middle values: {1, 2, 3,
    // 4} gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TempDir::TempDir()
{
    // mkdtemp replaces the XXXXXX and creates the folder with mode 0700. On failure m_path stays
    // empty and the destructor removes nothing.
    char pattern[] = "/tmp/ringlet-bench-XXXXXX";
    if (::mkdtemp(pattern))
        m_path = pattern;
}

TempDir::~TempDir()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string binDir()
{
    if (const char *dir = std::getenv("RINGLET_BIN_DIR"))
        return dir;
    char path[PATH_MAX];
    // readlink does not write a terminating NUL, so the string is built from the returned length.
    const ssize_t len = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return len > 0
        ? std::filesystem::path(std::string(path, static_cast<std::size_t>(len))).parent_path().string()
        : std::string(".");
}

std::string floorDir()
{
    return binDir() + "/floors";
}

std::string ringletCopyIn(const std::string &dir)
{
    namespace fs = std::filesystem;
    const fs::path bin = binDir();
    fs::copy_file(bin / "ringlet", fs::path(dir) / "ringlet", fs::copy_options::overwrite_existing);
    for (const char *library : { "libringlet_gui.so", "libringlet_core.so" }) {
        std::error_code ignored;
        // create_symlink fails when the link already exists, as after an earlier copy into the
        // same folder, so any old link is removed first.
        fs::remove(fs::path(dir) / library, ignored);
        fs::create_symlink(bin / library, fs::path(dir) / library);
    }
    return (fs::path(dir) / "ringlet").string();
}

} // namespace bench
