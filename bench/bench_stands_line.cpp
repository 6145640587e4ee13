// The poll cycle on a line paced like the real one: the real serial port component against
// the stand controller simulator on a pseudo-terminal at 9600 baud. Prints polls per second
// with eight answering stands, as a fraction of what the line allows, and the time from a
// Take to the first byte of its first frame, and what a babbling controller draws from the
// program. Figures only; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "PollLineRig.h"

namespace lecterna {
namespace {

constexpr double kByteSeconds = 10.0 / 9600.0;  // 8N1
constexpr double kReadInterval = 0.020;
// One poll: an 11-byte query, an 11-byte reply and the read interval that closes the chunk.
constexpr double kLinePollsPerSecond = 1.0 / (22 * kByteSeconds + kReadInterval);

standsim::StandSimConfig PacedController() {
    standsim::StandSimConfig config;
    config.PaceOutput = true;
    config.PaceInput = true;
    config.Baud = 9600;
    config.Stands.Speed = 0;
    for (int i = 0; i < 8; ++i) config.Stands.StartCounts[static_cast<std::size_t>(i)] = 940u * (i + 1);
    return config;
}

// Opens the cycle's port against the paced simulator and counts applied replies in
// `applied`; false (the benchmark skipped) when the simulator cannot start.
bool StartAnsweringLine(benchmark::State& state, test::PollLineRig& rig, long& applied, bool paced = true) {
    std::string error;
    standsim::StandSimConfig config = PacedController();
    config.PaceOutput = config.PaceInput = paced;
    if (!rig.StartSimulator(config, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    rig.display.OnShowActualHeights = [&applied] { ++applied; };
    rig.cycle.StartComms(false);
    rig.Tick();
    return true;
}

void BM_PollsWithEightAnsweringStands(benchmark::State& state) {
    test::PollLineRig rig(8);
    long applied = 0;
    if (!StartAnsweringLine(state, rig, applied)) return;
    rig.PumpUntil([&] { return applied >= 8; });  // every stand on line first
    rig.log.clear();

    const auto start = std::chrono::steady_clock::now();
    const long first = applied;
    for (auto _ : state) {
        const long before = applied;
        if (!rig.RunUntil([&] { return applied > before; }, std::chrono::seconds(5))) {
            state.SkipWithError("no reply within 5 s");
            return;
        }
        rig.log.clear();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double polls = static_cast<double>(applied - first) / seconds;
    state.counters["polls_per_s"] = polls;
    state.counters["line_limit_per_s"] = kLinePollsPerSecond;
    state.counters["fraction_of_limit"] = polls / kLinePollsPerSecond;
}
BENCHMARK(BM_PollsWithEightAnsweringStands)->Iterations(240)->UseRealTime()->Unit(benchmark::kMillisecond);

double RealNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Wall-clock time of the last logged frame whose text starts with prefix; 0 when none.
// The simulator logs a frame when the pseudo-terminal hands it over, which on a pty is the
// moment its first byte arrives (the line itself adds no delay).
double LoggedAt(const std::string& logPath, const std::string& prefix) {
    std::ifstream in(logPath);
    std::string line;
    double at = 0;
    while (std::getline(in, line)) {
        const auto star = line.find(" *");
        if (star == std::string::npos || line.compare(star + 2, prefix.size(), prefix) != 0) continue;
        tm local{};
        int millis = 0;
        if (::strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &local) == nullptr) continue;
        std::sscanf(line.c_str() + 19, ".%d", &millis);
        local.tm_isdst = -1;
        at = static_cast<double>(::mktime(&local)) + millis / 1000.0;
    }
    return at;
}

// Take pressed just after a query went out: the worst case while stands answer, since the
// take waits for that exchange to finish.
void BM_TakeToFirstByte(benchmark::State& state) {
    test::PollLineRig rig(8);
    long applied = 0;
    if (!StartAnsweringLine(state, rig, applied)) return;
    rig.PumpUntil([&] { return applied >= 8; });

    double total = 0, worst = 0, best = 1e9;
    long takes = 0;
    int level = 0;
    for (auto _ : state) {
        const long before = applied;
        rig.RunUntil([&] { return applied > before; }, std::chrono::seconds(5));
        level = (level + 1) % 90;
        rig.Stand(0).LevelText = std::to_string(level);
        const double pressed = RealNow();
        rig.cycle.TakeBtnClick();
        rig.PumpUntil([&] { return rig.cycle.PendingCommand() == StandCommand::None; }, std::chrono::seconds(5));
        // The frame for stand 1 is the first of the take; wait until the simulator logs it.
        const std::string prefix = "1A" + HeightPayload(level, 94);
        double sent = 0;
        rig.PumpUntil(
            [&] {
                sent = LoggedAt(rig.folder.File("standsim.log"), prefix);
                return sent >= pressed - 0.002;
            },
            std::chrono::seconds(5));
        const double latency = sent - pressed;
        total += latency;
        worst = latency > worst ? latency : worst;
        best = latency < best ? latency : best;
        ++takes;
        rig.Tick();  // no query follows a command step: the timer restarts polling
        rig.log.clear();
    }
    state.counters["mean_ms"] = 1000 * total / static_cast<double>(takes);
    state.counters["min_ms"] = 1000 * best;
    state.counters["max_ms"] = 1000 * worst;
}
BENCHMARK(BM_TakeToFirstByte)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A controller stuck sending ":1B", at the line rate (range 1) or as fast as the
// pseudo-terminal takes it (range 0), for a few seconds while the cycle runs with its timer.
// Prints the bytes the program sent per byte of babble (each "B" used to draw an 11-byte
// query: 3.7), the most either queue held, and the resident memory before and after.
void BM_Babble(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    test::PollLineRig rig(8);
    long applied = 0;
    if (!StartAnsweringLine(state, rig, applied, paced)) return;
    rig.PumpUntil([&] { return applied >= 8; });
    standsim::StandSimulator& simulator = *rig.Simulator();
    const long rssBefore = ResidentKib();
    const std::uint64_t queriesBefore = rig.comm.WriteQueueFigures().QueriesTaken;
    const int chunksBefore = rig.chunks;
    const auto length = paced ? std::chrono::seconds(6) : std::chrono::seconds(3);
    for (auto _ : state) {
        simulator.SetBabbling(true);
        const auto until = std::chrono::steady_clock::now() + length;
        rig.RunUntil([&] { return std::chrono::steady_clock::now() >= until; }, length + std::chrono::seconds(1));
        simulator.SetBabbling(false);
    }
    const double babbled = static_cast<double>(simulator.BabbleBytes());
    const double queries = static_cast<double>(rig.comm.WriteQueueFigures().QueriesTaken - queriesBefore);
    const double sent = queries * static_cast<double>(BuildQueryFrame(1).size());
    state.counters["babble_bytes"] = babbled;
    state.counters["chunks"] = rig.chunks - chunksBefore;
    state.counters["queries"] = queries;
    state.counters["sent_per_babbled"] = babbled > 0 ? sent / babbled : 0;
    state.counters["notes_peak"] = static_cast<double>(rig.comm.NotificationFigures().Peak);
    state.counters["notes_dropped"] = static_cast<double>(rig.comm.NotificationFigures().Dropped);
    state.counters["writes_peak"] = static_cast<double>(rig.comm.WriteQueueFigures().PeakRequests);
    state.counters["rss_kib_before"] = static_cast<double>(rssBefore);
    state.counters["rss_kib_after"] = static_cast<double>(ResidentKib());
}
BENCHMARK(BM_Babble)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lecterna
