// A private Xvfb and a watcher that times, from a process's start, the first
// time it draws into a top-level window it mapped.
#pragma once

#include "proc.h"

#include <memory>
#include <string>

namespace bench
{

class Xvfb
{
public:
    Xvfb(); // starts Xvfb on a free display
    ~Xvfb(); // stops it
    bool ok() const { return !m_display.empty(); }
    const std::string &display() const { return m_display; } // ":N"

private:
    pid_t m_pid = -1;
    std::string m_display;
};

class DrawWatch
{
public:
    explicit DrawWatch(const std::string &display);
    ~DrawWatch();
    bool ok() const;
    // Milliseconds from start to the first drawing into a mapped top-level
    // window; -1 after timeoutMs. Call right after starting the process.
    double waitDrawn(Clock::time_point start, int timeoutMs = 10000);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace bench
