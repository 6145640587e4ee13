// What a remote shows of the running show: the stands, the speaker, the run order and the
// named presets, with the numbers the operator sees (entries from 1, presets 1..500 as the
// database grid numbers them, heights in height units).
#pragma once

#include <string>
#include <vector>

namespace lecterna {

struct StandView {
    int Stand = 0;  // from 1
    int Actual = 0;
    int Target = 0;
    bool Online = false;
    friend bool operator==(const StandView&, const StandView&) = default;
};

struct RunOrderEntryView {
    int Entry = 0;   // from 1
    int Preset = 0;  // 1..500; 0 when the entry names no preset
    std::string Name;
    friend bool operator==(const RunOrderEntryView&, const RunOrderEntryView&) = default;
};

struct PresetView {
    int Preset = 0;  // 1..500
    std::string Name;
    friend bool operator==(const PresetView&, const PresetView&) = default;
};

struct ShowState {
    std::string Speaker;            // the speaker panel's text
    bool Online = false;            // the serial port is open
    std::vector<StandView> Stands;  // one per stand shown
    int CurrentEntry = 0;           // 0: none
    std::vector<RunOrderEntryView> Entries;
    std::vector<PresetView> Presets;  // those with a name
    friend bool operator==(const ShowState&, const ShowState&) = default;
};

}  // namespace lecterna
