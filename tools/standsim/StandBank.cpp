// Motion of the simulated stands: straight-line travel at a set speed toward the target.
#include "StandBank.h"

#include <algorithm>
#include <cmath>

namespace lecterna::standsim {
namespace {

// Replies carry four hex digits, so 0xFFFF counts is the highest position a stand can hold or
// report.
constexpr double kHighestCounts = 0xFFFF;

// Accepts 1 to 8 hex digits in either case; any other character rejects the whole payload. E.g.
// "1D6" gives 470, and "FFFFF" (1048575) is clamped to 65535.
std::optional<double> HexCounts(const std::string& payload) {
    if (payload.empty() || payload.size() > 8) return std::nullopt;
    unsigned long value = 0;
    for (const char c : payload) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return std::min(static_cast<double>(value), kHighestCounts);
}

}  // namespace

// Each stand starts at rest, with its position equal to its target and Since set to the start
// time.
StandBank::StandBank(const StandBankConfig& config, SimClock::time_point start) : FConfig(config) {
    for (std::size_t i = 0; i < FStands.size(); ++i) {
        const double counts = std::min(static_cast<double>(config.StartCounts[i]), kHighestCounts);
        FStands[i] = Stand{counts, counts, start};
    }
}

// Stand numbers are 1-based; the 0 given to a frame with a bad stand digit never answers.
bool StandBank::Answers(int standNumber) const {
    return standNumber >= 1 && standNumber <= FConfig.StandsPresent && FConfig.Silent.count(standNumber) == 0;
}

// Travels at Speed from Position toward Target and stops exactly at Target. E.g. Position 0,
// Target 940, Speed 470: 1.5 s later gives 705, and 3 s or more gives 940.
double StandBank::PositionAt(const Stand& stand, SimClock::time_point t) const {
    if (FConfig.Speed <= 0 || t <= stand.Since) return FConfig.Speed <= 0 ? stand.Target : stand.Position;
    const double seconds = std::chrono::duration<double>(t - stand.Since).count();
    const double travel = FConfig.Speed * seconds;
    if (stand.Target > stand.Position) return std::min(stand.Target, stand.Position + travel);
    return std::max(stand.Target, stand.Position - travel);
}

void StandBank::MoveTo(Stand& stand, double target, SimClock::time_point t) {
    // The position is taken with the old Since and Target before they change, so a new target
    // mid-travel starts from where the stand is now.
    stand.Position = PositionAt(stand, t);
    stand.Since = t;
    stand.Target = target;
}

unsigned StandBank::Counts(int index, SimClock::time_point t) const {
    // Rounds to the nearest count; at() throws for an index outside 0..7.
    return static_cast<unsigned>(std::lround(PositionAt(FStands.at(index), t)));
}

bool StandBank::Moving(int index, SimClock::time_point t) const {
    const Stand& stand = FStands.at(index);
    // The exact comparison works because PositionAt returns Target itself once the travel covers
    // the distance.
    return PositionAt(stand, t) != stand.Target;
}

std::optional<std::string> StandBank::Apply(const CommandFrame& frame, SimClock::time_point t) {
    // A rejected frame neither moves the stand nor gets a reply.
    if (!frame.WellFormed || !frame.ChecksumOk || !Answers(frame.StandNumber)) return std::nullopt;
    Stand& stand = FStands[frame.StandNumber - 1];
    switch (frame.Letter) {
    case 'Q':
        if (FConfig.AnswerB.count(frame.StandNumber)) return NoHeightReply(frame.StandNumber);
        return HeightReply(frame.StandNumber, Counts(frame.StandNumber - 1, t));
    case 'A':
        // An unreadable payload leaves the stand on its current course.
        if (const auto target = HexCounts(frame.Payload)) MoveTo(stand, *target, t);
        break;
    case 'L':
        MoveTo(stand, 0, t);
        break;
    case 'X':
        // Targeting the current position halts the stand there, so Moving is false from t on.
        MoveTo(stand, PositionAt(stand, t), t);
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace lecterna::standsim
