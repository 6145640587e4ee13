// Byte image of TLecternaMsg. Written field by field so that the layout does not depend
// on the compiler's padding or the machine's byte order.
#include "runorder/LecternaMsg.h"

#include <algorithm>

namespace lecterna {
namespace {

// The 256 char16_t slots take 2 bytes each, so bytes 0..511 hold the text, 512..515 IdLength and
// 516..519 PresetIndex: 520 bytes in all.
constexpr std::size_t kIdLengthOffset = 512;
constexpr std::size_t kPresetIndexOffset = 516;

// Least significant byte first; the cast to unsigned keeps negative values exact, so -1 becomes FF
// FF FF FF.
void PutInt32(std::uint8_t* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

std::int32_t GetInt32(const std::uint8_t* in) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(in[b]) << (8 * b);
    return static_cast<std::int32_t>(bits);
}

TLecternaMsg DecodeLecternaMsg(const LecternaMsgBytes& bytes) {
    TLecternaMsg msg;
    for (std::size_t i = 0; i < kLecternaMsgIdSlots; ++i) {
        // Each slot is rebuilt as low byte plus high byte shifted left by 8, the reverse of
        // EncodeLecternaMsg.
        msg.IdText[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    msg.IdLength = GetInt32(bytes.data() + kIdLengthOffset);
    msg.PresetIndex = GetInt32(bytes.data() + kPresetIndexOffset);
    return msg;
}

}  // namespace

TLecternaMsg MakeLecternaMsg(const TPreset& preset, std::int32_t presetIndex) {
    TLecternaMsg msg;
    // Keeping at most 255 code units leaves at least the last of the 256 slots zero.
    const std::size_t length = std::min<std::size_t>(preset.ID.size(), kLecternaMsgMaxIdLength);
    std::copy_n(preset.ID.begin(), length, msg.IdText.begin());
    msg.IdLength = static_cast<std::int32_t>(length);
    msg.PresetIndex = presetIndex;
    return msg;
}

std::u16string LecternaDragText(const TPreset& preset) { return preset.ID + u"\r\n"; }

std::u16string LecternaMsgId(const TLecternaMsg& msg) {
    // A length outside 0..255 from received bytes is clamped before it bounds the copy.
    const std::int32_t length = std::clamp<std::int32_t>(msg.IdLength, 0, kLecternaMsgMaxIdLength);
    return std::u16string(msg.IdText.begin(), msg.IdText.begin() + length);
}

LecternaMsgBytes EncodeLecternaMsg(const TLecternaMsg& msg) {
    LecternaMsgBytes bytes{};
    for (std::size_t i = 0; i < kLecternaMsgIdSlots; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(msg.IdText[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(msg.IdText[i] >> 8);
    }
    PutInt32(bytes.data() + kIdLengthOffset, msg.IdLength);
    PutInt32(bytes.data() + kPresetIndexOffset, msg.PresetIndex);
    return bytes;
}

void ReadLecternaMsgBlock(TLecternaMsg& msg, std::span<const std::uint8_t> block) {
    // The current record is encoded first so that a short block replaces only its front. A
    // 100-byte block changes slots 0..49 and leaves IdLength and PresetIndex as they were.
    LecternaMsgBytes bytes = EncodeLecternaMsg(msg);
    std::copy_n(block.begin(), std::min(block.size(), kLecternaMsgSize), bytes.begin());
    msg = DecodeLecternaMsg(bytes);
}

bool WriteLecternaMsgBlock(const TLecternaMsg& msg, std::span<std::uint8_t> destination) {
    if (destination.size() != kLecternaMsgSize) return false;
    const LecternaMsgBytes bytes = EncodeLecternaMsg(msg);
    std::copy(bytes.begin(), bytes.end(), destination.begin());
    return true;
}

}  // namespace lecterna
