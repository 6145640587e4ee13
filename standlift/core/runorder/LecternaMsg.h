// TLecternaMsg, the 520-byte record that carries a dragged preset from the database window
// to the run order, and its exact byte image (little-endian, no header). The Qt drag formats
// only move these bytes; building, reading and writing them happens here.
#pragma once

#include "presets/Preset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lecterna {

inline constexpr std::size_t kLecternaMsgSize = 520;
inline constexpr std::size_t kLecternaMsgIdSlots = 256;
inline constexpr std::int32_t kLecternaMsgMaxIdLength = 255;
// The registered clipboard format's name.
inline constexpr char kLecternaFormatName[] = "Lecterna";

struct TLecternaMsg {
    std::array<char16_t, kLecternaMsgIdSlots> IdText{};  // offset 0, 512 bytes
    std::int32_t IdLength = 0;                           // offset 512
    std::int32_t PresetIndex = 0;                        // offset 516

    friend bool operator==(const TLecternaMsg&, const TLecternaMsg&) = default;
};

using LecternaMsgBytes = std::array<std::uint8_t, kLecternaMsgSize>;

// The record for preset `presetIndex`: its ID cut to 255 code units, the rest zero.
TLecternaMsg MakeLecternaMsg(const TPreset& preset, std::int32_t presetIndex);

// The plain-text form of the same drag: the ID followed by CR LF.
std::u16string LecternaDragText(const TPreset& preset);

// The ID the record carries: the first IdLength code units, IdLength held to 0..255 so that
// a foreign record cannot reach past the text.
std::u16string LecternaMsgId(const TLecternaMsg& msg);

LecternaMsgBytes EncodeLecternaMsg(const TLecternaMsg& msg);

// Reading a received block: the block overwrites the front of the record's bytes, at most
// 520 of them; a shorter block leaves the rest of the record as it was.
void ReadLecternaMsgBlock(TLecternaMsg& msg, std::span<const std::uint8_t> block);

// Writing the block to be sent: only a destination of exactly 520 bytes is filled; any
// other size writes nothing and returns false.
bool WriteLecternaMsgBlock(const TLecternaMsg& msg, std::span<std::uint8_t> destination);

}  // namespace lecterna
