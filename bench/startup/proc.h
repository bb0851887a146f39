// Whole-process measuring helpers for the start-up benchmarks.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench
{

using Clock = std::chrono::steady_clock;

// Starts program with args (argv[0] = program); env entries "NAME=value" are
// added to (or override) this process's environment. -1 on failure.
pid_t spawn(const std::string &program, const std::vector<std::string> &args,
    const std::vector<std::string> &env = {}, bool quiet = true);
// Waits for pid to end; its exit code, or -1.
int waitExit(pid_t pid);
// Runs a program to its end; milliseconds from start to exit, exit code in *code.
double runTimed(const std::string &program, const std::vector<std::string> &args, int *code = nullptr);
// Ends a process we started: SIGTERM, then SIGKILL after timeoutMs.
void stop(pid_t pid, int timeoutMs = 3000);

// VmRSS of a process, in KiB; -1 when unreadable.
long residentKiB(pid_t pid);

double median(std::vector<double> values);

// A private temporary folder (0700), removed with its content at destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// The folder holding the built executables (RINGLET_BIN_DIR, else beside this benchmark).
std::string binDir();
std::string floorDir();

// A copy of the ringlet launcher in dir, with the libraries linked beside
// it, so its settings file is written there and not in the build folder.
std::string ringletCopyIn(const std::string &dir);

} // namespace bench
