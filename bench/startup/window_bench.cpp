// Start to main window drawn, and idle resident memory, as whole processes
// under a private Xvfb, beside the minimal Qt window floor measured in the
// same run, in pairs.
#include "proc.h"
#include "xwatch.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace
{

struct Program {
    std::string path;
    std::vector<std::string> args;
    bool endsByItself; // the floor quits after its first paint
};

// One Xvfb, started on first use and shared by both benchmarks, is stopped when the program exits.
bench::Xvfb &xserver()
{
    static bench::Xvfb server;
    return server;
}

// These entries override the inherited ones, so the child draws on the private server through xcb
// and uses the given runtime folder.
std::vector<std::string> xenv(const std::string &runtime)
{
    return { "DISPLAY=" + xserver().display(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime };
}

// Milliseconds to drawn; with idleMs > 0, the VmRSS (KiB) after that idle time in *rss.
double startAndMeasure(
    bench::DrawWatch &watch, const Program &program, const std::string &runtime, int idleMs, long *rss)
{
    // The clock starts before spawn, so the measured time includes creating the process.
    const auto start = bench::Clock::now();
    const pid_t pid = bench::spawn(program.path, program.args, xenv(runtime));
    // Returns -1 when no drawing is seen in time; the callers check for it.
    const double drawn = watch.waitDrawn(start);
    if (idleMs > 0 && rss) {
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        *rss = bench::residentKiB(pid);
    }
    // When it is not kept idle, the floor is awaited as it ends by itself. Everything else,
    // including a floor kept idle for a memory reading, is stopped.
    if (program.endsByItself && idleMs == 0)
        bench::waitExit(pid);
    else
        bench::stop(pid);
    return drawn;
}

struct Setup {
    bench::TempDir home;
    Program ringlet, floor;
    Setup()
    {
        // The ringlet copy lives in the temporary folder, which also serves both programs as their
        // runtime folder.
        ringlet = { bench::ringletCopyIn(home.path()), {}, false };
        floor = { bench::floorDir() + "/qtfloor", {}, true };
    }
};

void BM_StartToMainWindowDrawn(benchmark::State &state)
{
    if (!xserver().ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Setup setup;
    bench::DrawWatch watch(xserver().display());
    // Warm-up pairs are measured but not recorded.
    for (int i = 0; i < 3; ++i) { // warm the page cache
        startAndMeasure(watch, setup.floor, setup.home.path(), 0, nullptr);
        startAndMeasure(watch, setup.ringlet, setup.home.path(), 0, nullptr);
    }
    std::vector<double> ours, floor;
    for (auto _ : state) {
        const double f = startAndMeasure(watch, setup.floor, setup.home.path(), 0, nullptr);
        const double r = startAndMeasure(watch, setup.ringlet, setup.home.path(), 0, nullptr);
        // A -1 from either program ends the run.
        if (f < 0 || r < 0) {
            state.SkipWithError("a window was never drawn");
            break;
        }
        floor.push_back(f);
        ours.push_back(r);
        // Manual time is the ringlet time alone; the floor appears only in the counters.
        state.SetIterationTime(r / 1000.0);
    }
    const double oursMs = bench::median(ours), floorMs = bench::median(floor);
    state.counters["ringlet_ms"] = oursMs;
    state.counters["qt_floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}
BENCHMARK(BM_StartToMainWindowDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_IdleResidentMemory(benchmark::State &state)
{
    if (!xserver().ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Setup setup;
    // The floor's stay time must outlast the 3 s idle wait, because the floor's resident size is
    // read before the floor is stopped.
    setup.floor.args = { "--stay", "60" };
    bench::DrawWatch watch(xserver().display());
    std::vector<double> ours, floor;
    for (auto _ : state) {
        long f = -1, r = -1;
        startAndMeasure(watch, setup.floor, setup.home.path(), 3000, &f);
        startAndMeasure(watch, setup.ringlet, setup.home.path(), 3000, &r);
        // residentKiB gives -1 when the status file cannot be read; a non-positive size ends the
        // run.
        if (f <= 0 || r <= 0) {
            state.SkipWithError("no resident size read");
            break;
        }
        // Divides KiB by 1024 to get MiB, so 51200 KiB becomes 50 MiB.
        floor.push_back(f / 1024.0);
        ours.push_back(r / 1024.0);
    }
    const double oursMiB = bench::median(ours), floorMiB = bench::median(floor);
    state.counters["ringlet_MiB"] = oursMiB;
    state.counters["qt_floor_MiB"] = floorMiB;
    state.counters["ratio"] = floorMiB > 0 ? oursMiB / floorMiB : 0;
}
BENCHMARK(BM_IdleResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
