// The single rule that turns a run order entry into a preset, shared by grid, take and report.
#include "runorder/RunOrderEntry.h"

namespace lecterna {
namespace {

struct ParsedEntry {
    bool isNumber = false;
    std::optional<int> index;  // set when the number is a preset index
};

ParsedEntry ParseEntry(std::string_view entry) {
    std::string_view digits = entry;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return {};
    long value = 0;
    bool inRange = true;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        // Keep scanning past the range so that long digit strings still count as numbers.
        if (inRange) {
            value = value * 10 + (c - '0');
            if (value >= kPresetCount) inRange = false;
        }
    }
    ParsedEntry parsed;
    parsed.isNumber = true;
    if (inRange && (!negative || value == 0)) parsed.index = static_cast<int>(value);
    return parsed;
}

}  // namespace

std::optional<int> RunOrderPresetIndex(std::string_view entry) { return ParseEntry(entry).index; }

std::u16string RunOrderEntryIdentifier(std::string_view entry, const PresetTable& table) {
    const ParsedEntry parsed = ParseEntry(entry);
    if (parsed.index) return table[*parsed.index].ID;
    if (!parsed.isNumber) return table[0].ID;
    return {};
}

}  // namespace lecterna
