// Serial port figures: the round trip of a height query through TComm32 against standsim
// paced at 9600 baud, set beside the line's own limit, and the CPU time the reader and
// writer threads use while the line is idle. Prints figures; asserts none.
#include "Comm32.h"
#include "StandSimulator.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace lecterna;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Line time of 22 bytes (query and reply, 10 bits each at 9600 baud) plus the read interval.
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
// 22 bytes at 1.042 ms each is 22.92 ms, plus the 20 ms read interval, 42.92 ms in all.
constexpr double kLineLimitMs = 22 * kByteMs + 20.0;

// A single stand on a simulator paced at 9600 baud in both directions; each iteration writes one
// query and waits until the 11 bytes of one reply have arrived.
void QueryRoundTrip(benchmark::State& state) {
    standsim::StandSimConfig config;
    config.Stands.StartCounts = {4700};
    config.PaceOutput = true;
    config.PaceInput = true;
    standsim::StandSimulator sim(config);
    std::string error;
    if (!sim.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    TComm32 comm;
    std::size_t received = 0;
    // The total is reset before each query and added to from the received data, so the loop below
    // ends on the first complete reply.
    comm.OnReceiveData = [&](const char*, std::uint16_t length) { received += length; };
    comm.SetReadTimeout(20);
    comm.PrepareLine(sim.PortPath());
    if (!comm.StartComm()) {
        state.SkipWithError("StartComm failed");
        return;
    }
    const std::string query = "*1Q12344C\r\n";
    double totalMs = 0;
    double worstMs = 0;
    for (auto _ : state) {
        received = 0;
        const auto sent = Clock::now();
        comm.WriteCommData(query.data(), static_cast<std::uint16_t>(query.size()));
        while (received < 11) {
            // The wait is bounded at 2 s per call; draining delivers whatever the reader has
            // queued, which raises the total.
            comm.WaitNotifications(2s);
            comm.DrainNotifications();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        totalMs += ms;
        worstMs = std::max(worstMs, ms);
    }
    comm.StopComm();
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["round_trip_ms"] = meanMs;
    state.counters["worst_ms"] = worstMs;
    state.counters["line_limit_ms"] = kLineLimitMs;
    // A ratio of 1.0 means the round trip costs exactly the line time plus the read interval.
    state.counters["of_limit"] = meanMs / kLineLimitMs;
    std::printf(
        "query round trip: mean %.2f ms, worst %.2f ms; line limit %.2f ms "
        "(22 bytes %.2f ms + 20 ms read interval); %.2f x the limit\n",
        meanMs, worstMs, kLineLimitMs, 22 * kByteMs, meanMs / kLineLimitMs);
}
// A fixed 50 iterations on wall time, since the cost is waiting on the line, not CPU.
BENCHMARK(QueryRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// On-CPU nanoseconds of each thread of this process with the given name.
std::map<std::string, double> ThreadCpuNs(const std::vector<std::string>& names) {
    std::map<std::string, double> cpu;
    DIR* tasks = ::opendir("/proc/self/task");
    // If the task folder cannot be opened, the loop never runs and the map stays empty.
    while (const dirent* entry = tasks ? ::readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        for (const std::string& wanted : names) {
            if (name == wanted) {
                double ns = 0;
                std::ifstream(base + "/schedstat") >> ns;
                cpu[wanted] += ns;
            }
        }
    }
    if (tasks) ::closedir(tasks);
    return cpu;
}

// A pseudo-terminal with nothing on the other end: the line stays silent, so the threads only wake
// for their own timeouts.
void IdleThreadCpu(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    TComm32 comm;
    comm.SetReadTimeout(20);
    comm.PrepareLine(name);
    if (!comm.StartComm()) {
        state.SkipWithError("StartComm failed");
        return;
    }
    const std::vector<std::string> names = {"TReadThread", "TWriteThread"};
    std::map<std::string, double> before;
    std::map<std::string, double> after;
    std::this_thread::sleep_for(500ms);  // let both threads settle into their waits
    // One iteration spanning the whole 10 s idle period.
    for (auto _ : state) {
        before = ThreadCpuNs(names);
        std::this_thread::sleep_for(10s);  // the idle period being measured
        after = ThreadCpuNs(names);
    }
    comm.StopComm();
    ::close(slave);
    ::close(master);
    // operator[] yields 0 for a name that was not found, so a missing thread reports 0 µs; the
    // division turns nanoseconds into microseconds.
    const double readerUs = (after["TReadThread"] - before["TReadThread"]) / 1000.0;
    const double writerUs = (after["TWriteThread"] - before["TWriteThread"]) / 1000.0;
    state.counters["reader_cpu_us"] = readerUs;
    state.counters["writer_cpu_us"] = writerUs;
    std::printf("idle line for 10 s: reader thread %.1f us CPU, writer thread %.1f us CPU\n", readerUs, writerUs);
}
BENCHMARK(IdleThreadCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
