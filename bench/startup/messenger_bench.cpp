// The messenger's round trip as a whole process (start, hand-over, answer,
// exit), beside the plain-C client floor measured in the same run, in pairs.
#include "proc.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{

// Polls every 10 ms. The timeout counts only the sleeps, so time spent in condition adds to the
// real wait. Returns true as soon as condition holds, and false after about timeoutMs.
bool waitFor(auto &&condition, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The error code turns a folder that does not exist yet into an empty loop rather than an
// exception, so this can be polled before the receiver creates its folder.
bool anySocketIn(const std::string &dir)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".sock")
            return true;
    return false;
}

void BM_MessengerRoundTrip(benchmark::State &state)
{
    // XDG_RUNTIME_DIR is set below before any spawn, so every child inherits the private runtime
    // folder through environ.
    bench::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const pid_t receiver = bench::spawn(bench::binDir() + "/handover_bench_receiver", {});
    const std::string echoSocket = runtime.path() + "/echo.sock";
    const pid_t echo = bench::spawn(bench::floorDir() + "/echo_server", { echoSocket });
    // Each wait has its own 5-second limit. If either socket is missing, both children are stopped
    // before the benchmark is skipped.
    if (!waitFor([&] { return anySocketIn(runtime.path() + "/ringlet"); })
        || !waitFor([&] { return std::filesystem::exists(echoSocket); })) {
        state.SkipWithError("the receivers did not start");
        bench::stop(receiver);
        bench::stop(echo);
        return;
    }
    // The same 255 characters the floor client sends.
    const std::string request = "delphi:" + std::string(248, '7');
    const std::string ringlet = bench::binDir() + "/ringlet";
    const std::string floorClient = bench::floorDir() + "/msg_client";
    for (int i = 0; i < 10; ++i) { // warm the page cache
        bench::runTimed(floorClient, { echoSocket });
        bench::runTimed(ringlet, { request });
    }
    std::vector<double> ours, floor;
    for (auto _ : state) {
        int floorCode = 0, code = 0;
        // The floor runs first, and each pair runs back to back so both see the same machine
        // state. Only the ringlet time feeds the manual iteration time.
        floor.push_back(bench::runTimed(floorClient, { echoSocket }, &floorCode));
        const double ms = bench::runTimed(ringlet, { request }, &code);
        if (code != 0 || floorCode != 0) {
            state.SkipWithError("a messenger failed");
            break;
        }
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    bench::stop(receiver);
    bench::stop(echo);
    // Medians over the 300 pairs, so a few slow outliers do not move the reported values.
    const double oursMs = bench::median(ours), floorMs = bench::median(floor);
    state.counters["ringlet_ms"] = oursMs;
    state.counters["c_floor_ms"] = floorMs;
    // The ratio is reported as 0 when the floor median is 0, for example when no iteration
    // finished.
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}
BENCHMARK(BM_MessengerRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
