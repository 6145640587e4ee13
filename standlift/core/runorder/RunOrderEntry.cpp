// The single rule that turns a run order entry into a preset, shared by grid, take and report.
#include "runorder/RunOrderEntry.h"

#include "shell/TextUtil.h"

namespace lecterna {

std::optional<int> RunOrderPresetIndex(std::string_view entry) { return ParseDecimalIndex(entry, kPresetCount).Value; }

std::u16string RunOrderEntryIdentifier(std::string_view entry, const PresetTable& table) {
    const DecimalIndex parsed = ParseDecimalIndex(entry, kPresetCount);
    if (parsed.Value) return table[*parsed.Value].ID;
    if (!parsed.IsNumber) return table[0].ID;
    return {};
}

}  // namespace lecterna
