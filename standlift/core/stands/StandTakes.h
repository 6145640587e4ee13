// The preset takes that the poll cycle carries out for other windows: the database take
// (pending command 6 from its Take button, 7 from the teleprompter link) and the run
// order take (8). They run inside a poll step, so they may send height frames at once.
// The stands layer sits below the presets, so it reaches them through this interface; the
// command surface (command/ShowCommands.h) implements it and moves the stands with
// MoveStandsTo.
#pragma once

namespace lecterna {

class StandTakes {
public:
    virtual ~StandTakes() = default;

    virtual void ExecuteDatabaseTake(bool local) = 0;
    virtual void ExecuteRunOrderTake() = 0;
};

}  // namespace lecterna
