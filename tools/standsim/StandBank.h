// The eight simulated stands: which answer, where each stands and where it is heading, and
// what a command frame does to them. Time is passed in, so the model itself never sleeps.
#pragma once

#include "StandFrames.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace lecterna::standsim {

using SimClock = std::chrono::steady_clock;

// Where the simulator takes the time from. Empty means steady time; a test passes a clock it
// moves itself, so that the stands' travel is checked without waiting for it.
using SimTimeSource = std::function<SimClock::time_point()>;

struct StandBankConfig {
    int StandsPresent = 8;                  // stands 1..StandsPresent answer; others are silent
    std::array<unsigned, 8> StartCounts{};  // start height of each stand, in counts
    double Speed = 470.0;                   // counts per second; 0 or less: moves at once
    std::set<int> Silent;                   // stand numbers that never answer nor move
    std::set<int> AnswerB;                  // stand numbers that answer a query with "B"
};

class StandBank {
public:
    StandBank(const StandBankConfig& config, SimClock::time_point start);

    // Carries out a frame received at time t and returns the reply to send, if any.
    // "Q" asks for a reply; "A" sets a target (payload in hex counts), "L" sends the stand
    // to 0 and "X" stops it where it is. Frames with a bad checksum are ignored.
    std::optional<std::string> Apply(const CommandFrame& frame, SimClock::time_point t);

    // Height of stand index 0..7 at time t, in whole counts.
    unsigned Counts(int index, SimClock::time_point t) const;
    // Whether stand index 0..7 is still on its way to its target at time t.
    bool Moving(int index, SimClock::time_point t) const;
    bool Answers(int standNumber) const;

private:
    struct Stand {
        double Position = 0;  // counts at Since
        double Target = 0;
        SimClock::time_point Since;
    };
    double PositionAt(const Stand& stand, SimClock::time_point t) const;
    void MoveTo(Stand& stand, double target, SimClock::time_point t);

    StandBankConfig FConfig;
    std::array<Stand, 8> FStands;
};

}  // namespace lecterna::standsim
