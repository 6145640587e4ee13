// libFuzzer target: any bytes as a received "Lecterna" drag block, then dropped onto a run
// order. The first byte picks the run order's length and the row under the drop; the rest
// is the block. Whatever a foreign drag source sends, the record keeps its byte image, the
// ID stays inside its 255 slots, and the drop adds exactly one entry that the grid, the
// take and the run order file all read the same way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "presets/Preset.h"
#include "runorder/LecternaMsg.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderEntry.h"
#include "runorder/RunOrderFile.h"

using namespace lecterna;

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "transfer record invariant broken: %s\n", what);
    std::abort();
}

const PresetTable& Presets() {
    static const PresetTable table = [] {
        PresetTable presets{};
        for (int i = 0; i < kPresetCount; ++i)
            presets[static_cast<std::size_t>(i)].ID = u"Speaker " + std::u16string(1, u'A' + i % 26);
        return presets;
    }();
    return table;
}

// What a short block must leave in place: a record already holding a dragged preset.
TLecternaMsg EarlierRecord() {
    TPreset preset;
    preset.ID = std::u16string(300, u'\u00e9');
    return MakeLecternaMsg(preset, 123);
}

void CheckRecord(const TLecternaMsg& before, const TLecternaMsg& msg, std::span<const std::uint8_t> block) {
    const LecternaMsgBytes old = EncodeLecternaMsg(before);
    const LecternaMsgBytes now = EncodeLecternaMsg(msg);
    const std::size_t taken = std::min(block.size(), kLecternaMsgSize);
    Require(std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(taken), now.begin()),
            "the record does not start with the received bytes");
    Require(std::equal(old.begin() + static_cast<std::ptrdiff_t>(taken), old.end(),
                       now.begin() + static_cast<std::ptrdiff_t>(taken)),
            "a short block changed bytes it does not cover");

    // Sending: only a 520-byte destination is filled, and with exactly the record's image.
    std::array<std::uint8_t, kLecternaMsgSize + 1> out{};
    out.fill(0xA5);
    Require(!WriteLecternaMsgBlock(msg, std::span(out.data(), kLecternaMsgSize - 1)), "a 519-byte block was sent");
    Require(!WriteLecternaMsgBlock(msg, std::span(out.data(), out.size())), "a 521-byte block was sent");
    Require(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; }), "a refused send wrote");
    Require(WriteLecternaMsgBlock(msg, std::span(out.data(), kLecternaMsgSize)), "a 520-byte send refused");
    Require(std::equal(now.begin(), now.end(), out.begin()) && out.back() == 0xA5, "the sent block is not the record");

    // The ID read from a foreign record never reaches past its slots.
    const std::u16string id = LecternaMsgId(msg);
    const auto expected = static_cast<std::size_t>(std::clamp<std::int32_t>(msg.IdLength, 0, kLecternaMsgMaxIdLength));
    Require(id.size() == expected, "the ID's length is not IdLength held to 0..255");
    Require(std::equal(id.begin(), id.end(), msg.IdText.begin()), "the ID is not the front of IdText");

    // The same ID dragged again travels unchanged, in a record that reads back whole.
    TPreset preset;
    preset.ID = id;
    const TLecternaMsg again = MakeLecternaMsg(preset, msg.PresetIndex);
    Require(LecternaMsgId(again) == id, "a re-made record changed the ID");
    Require(again.IdLength == static_cast<std::int32_t>(id.size()), "a re-made record has another IdLength");
    Require(std::all_of(again.IdText.begin() + static_cast<std::ptrdiff_t>(id.size()), again.IdText.end(),
                        [](char16_t c) { return c == 0; }),
            "a re-made record has text after its ID");
    const LecternaMsgBytes image = EncodeLecternaMsg(again);
    TLecternaMsg received;
    ReadLecternaMsgBlock(received, image);
    Require(received == again, "a full block does not read back as the record sent");
    Require(LecternaDragText(preset) == id + u"\r\n", "the plain text is not the ID and CR LF");
}

void CheckDrop(const TLecternaMsg& msg, std::size_t entries, int gridRow) {
    RunOrderState state;
    for (std::size_t i = 0; i < entries; ++i) state.RunOrderList.push_back(std::to_string(i * 7));
    state.RunOrderPosition = entries == 0 ? -1 : 1;
    const std::vector<std::string> before = state.RunOrderList;

    DropRunOrderEntry(state, msg.PresetIndex, gridRow);
    const std::vector<std::string>& list = state.RunOrderList;
    Require(list.size() == entries + 1, "a drop did not add exactly one entry");
    Require(state.RunOrderChanged, "a drop did not mark the run order changed");
    Require(RunOrderGridRowCount(state) == static_cast<int>(list.size()) + 1, "the grid rows are not entries + 1");

    const int row = gridRow == 0 ? 1 : gridRow;
    const bool inserted = row >= 1 && row <= static_cast<int>(entries);
    const std::size_t at = inserted ? static_cast<std::size_t>(row - 1) : entries;
    Require(list[at] == std::to_string(msg.PresetIndex), "the dropped entry is not the record's index");
    std::vector<std::string> without = list;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(at));
    Require(without == before, "a drop changed other entries");
    if (!inserted) Require(state.RunOrderPosition == 1, "an appended drop did not make row 1 current");
    Require(RunOrderDesignatesEntry(state), "after a drop no entry is current");

    // The grid and the take agree on what the dropped entry names.
    const bool names = msg.PresetIndex >= 0 && msg.PresetIndex < kPresetCount;
    const std::optional<int> index = RunOrderPresetIndex(list[at]);
    Require(index.has_value() == names && (!names || *index == msg.PresetIndex), "the entry names another preset");
    const std::u16string shown = RunOrderEntryIdentifier(list[at], Presets());
    Require(shown == (names ? Presets()[static_cast<std::size_t>(msg.PresetIndex)].ID : std::u16string()),
            "the grid shows another identifier");
    state.RunOrderPosition = static_cast<int>(at) + 1;
    Require(RunOrderTakePresetIndex(state) == index, "the take reads another preset than the grid");

    // The run order with the dropped entry is saved and read back unchanged.
    for (TextEncoding encoding : {TextEncoding::SystemCodePage, TextEncoding::Utf16LE}) {
        TextEncoding found = encoding;
        Require(ParseRunOrderText(FormatRunOrderText(list, encoding), found) == list, "the saved run order differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::span<const std::uint8_t> block(data + 1, size - 1);

    const TLecternaMsg before = EarlierRecord();
    TLecternaMsg msg = before;
    ReadLecternaMsgBlock(msg, block);
    CheckRecord(before, msg, block);

    // Low three bits: entries already in the run order; the rest: the row under the drop,
    // from -1 (below the rows) to past the last.
    const std::size_t entries = control & 7;
    const int gridRow = static_cast<int>(control >> 3) % 11 - 1;
    CheckDrop(msg, entries, gridRow);
    return 0;
}
