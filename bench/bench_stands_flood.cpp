// Polling under a flood of takes from a door other than the operator's desk: the poll cycle
// with the real serial port component against the stand controller simulator on a
// pseudo-terminal paced at 9600 baud. Takes are asked for from the remote at a steady rate
// (0, 10, 100 or 10,000 a second) on the user-interface thread between port events, as the
// remote's requests arrive; each take carried out sends every stand in use its height.
// Prints queries a second, takes carried out a second, and whether the last take asked for
// was the one carried out. Figures only; nothing is asserted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "PollLineRig.h"

namespace lecterna {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMeasure = std::chrono::seconds(4);

// The queries a second without a flood, by stands in use, for the ratio of the runs after.
std::map<int, double>& Unflooded() {
    static std::map<int, double> rates;
    return rates;
}

void BM_QueriesUnderAFloodOfRemoteTakes(benchmark::State& state) {
    const double takesPerSecond = static_cast<double>(state.range(0));
    const int stands = static_cast<int>(state.range(1));
    test::PollLineRig rig(stands);
    standsim::StandSimConfig config;
    config.PaceOutput = config.PaceInput = true;
    config.Baud = 9600;
    config.Stands.Speed = 0;
    std::string error;
    if (!rig.StartSimulator(config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    long replies = 0;
    long carried = 0;
    std::uint64_t asked = 0;        // takes asked for so far; each names its own number
    std::uint64_t lastCarried = 0;  // the number of the take carried out last
    std::uint64_t requested = 0;    // the number the slot's take will carry out
    rig.display.OnShowActualHeights = [&replies] { ++replies; };
    rig.takes.DatabaseTake = [&](bool) {
        ++carried;
        lastCarried = requested;
        const std::uint8_t height = static_cast<std::uint8_t>(requested % 90);
        const std::array<std::uint8_t, 8> heights{height, height, height, height, height, height, height, height};
        rig.cycle.MoveStandsTo(heights, {});
    };
    rig.cycle.StartComms(false);
    if (!rig.cycle.CommsOpen()) {
        state.SkipWithError("the port did not open");
        return;
    }
    rig.Tick();
    rig.PumpUntil([&] { return replies >= stands; });

    double seconds = 0;
    long queries = 0;
    long takes = 0;
    for (auto _ : state) {
        const long repliesBefore = replies;
        const long carriedBefore = carried;
        const auto start = Clock::now();
        auto quietSince = start;
        for (auto now = start; now - start < kMeasure; now = Clock::now()) {
            // Every take due by now is asked for; each replaces the one still waiting.
            const double elapsed = std::chrono::duration<double>(now - start).count();
            const auto due = static_cast<std::uint64_t>(elapsed * takesPerSecond);
            for (; asked < due; ++asked) {
                if (rig.cycle.RequestCommand(StandCommand::DatabaseTake, CommandSource::Remote)) requested = asked + 1;
            }
            // The 500 ms timer, as the window's: it ticks when the line has been quiet.
            if (now - quietSince >= std::chrono::milliseconds(500)) {
                rig.Tick();
                quietSince = now;
            }
            const auto nextTake = takesPerSecond > 0
                                      ? std::chrono::duration<double>((static_cast<double>(due) + 1) / takesPerSecond) -
                                            std::chrono::duration<double>(elapsed)
                                      : std::chrono::duration<double>(0.05);
            const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(nextTake),
                                         std::chrono::milliseconds(0), std::chrono::milliseconds(50));
            rig.comm.WaitNotifications(wait);
            if (rig.comm.DrainNotifications() > 0) quietSince = Clock::now();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        queries += replies - repliesBefore;
        takes += carried - carriedBefore;
    }
    // The flood over, the take still waiting runs within a round of queries.
    rig.RunUntil([&] { return rig.cycle.PendingCommand() == StandCommand::None; }, std::chrono::seconds(10));

    const double rate = static_cast<double>(queries) / seconds;
    if (takesPerSecond == 0) Unflooded()[stands] = rate;
    state.counters["stands"] = stands;
    state.counters["takes_asked_per_s"] = takesPerSecond;
    state.counters["queries_per_s"] = rate;
    state.counters["takes_carried_per_s"] = static_cast<double>(takes) / seconds;
    const auto unflooded = Unflooded().find(stands);
    if (unflooded != Unflooded().end() && unflooded->second > 0)
        state.counters["of_unflooded"] = rate / unflooded->second;
    if (takesPerSecond > 0) state.counters["last_asked_carried_out"] = lastCarried == requested ? 1 : 0;
}
BENCHMARK(BM_QueriesUnderAFloodOfRemoteTakes)
    ->ArgNames({"takes_per_s", "stands"})
    ->Args({0, 3})
    ->Args({10, 3})
    ->Args({100, 3})
    ->Args({10000, 3})
    ->Args({0, 8})
    ->Args({10, 8})
    ->Args({100, 8})
    ->Args({10000, 8})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lecterna
