// The program's picture of the eight stands. The Level and Data texts are the model of
// the main window's two panels per stand: the window draws them, the poll cycle reads the
// Level text when it sends a target (the operator may have dragged it without a Take).
#pragma once

#include <array>
#include <string>

namespace lecterna {

inline constexpr int kStandCount = 8;
inline constexpr int kMaxHeight = 99;

struct TStandRecord {
    bool Online = false;
    int TargetHeight = 0;   // height units, last set by the program
    int ActualHeight = 0;   // height units 0..99, last reported; 0 while off line
    std::string LevelText;  // target panel text: what Take sends
    std::string DataText;   // actual-height panel text
};

using StandTable = std::array<TStandRecord, kStandCount>;

}  // namespace lecterna
