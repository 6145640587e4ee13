// Frame building, checksum and height decoding of the stand controller protocol.
#include "stands/Protocol.h"

#include <charconv>

#include "shell/TextUtil.h"

namespace lecterna {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Nibbles are collected least significant first, and the do-while always makes at least one, so 0
// gives "0". Sixteen slots hold any 64-bit value. Zeros pad up to minDigits, then the digits come
// out reversed, so 0x3AC with minDigits 4 gives "03AC".
std::string UpperHex(std::uint64_t value, std::size_t minDigits) {
    char digits[16];
    std::size_t count = 0;
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string text;
    text.reserve(count > minDigits ? count : minDigits);
    text.append(count < minDigits ? minDigits - count : 0, '0');
    while (count > 0) text.push_back(digits[--count]);
    return text;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int EffectiveScaleFactor(int scaleFactor) { return scaleFactor < 1 ? kDefaultScaleFactor : scaleFactor; }

// Only the low eight bits of the sum reach the two digits, which makes it modulo 256: "1Q1234"
// sums to 332, which is 0x14C, and gets "4C".
void AppendChecksum(std::string& s) {
    unsigned sum = 0;
    for (const char c : s) sum += static_cast<unsigned char>(c);
    s.push_back(kHexDigits[(sum >> 4) & 0xF]);
    s.push_back(kHexDigits[sum & 0xF]);
}

// The checksum covers the stand number, letter and payload, and it is taken before the "*" is
// added. The three extra reserved bytes are "*", CR and LF. BuildQueryFrame(1) yields
// "*1Q12344C\r\n".
std::string BuildCommandFrame(int standNumber, char letter, std::string_view payload) {
    std::string body = std::to_string(standNumber);
    body.push_back(letter);
    body.append(payload);
    AppendChecksum(body);
    std::string frame;
    frame.reserve(body.size() + 3);
    frame.push_back('*');
    frame.append(body);
    frame.append("\r\n");
    return frame;
}

// A target of 10 at the default scale 94 gives 940 counts, sent as "03AC".
std::string HeightPayload(int displayedTarget, int scaleFactor) {
    // 64-bit: a large scale times a large target must not wrap into nonsense counts.
    const std::int64_t counts = static_cast<std::int64_t>(displayedTarget) * EffectiveScaleFactor(scaleFactor);
    return UpperHex(counts < 0 ? 0 : static_cast<std::uint64_t>(counts), 4);
}

std::string BuildHeightFrame(int standNumber, int displayedTarget, int scaleFactor) {
    return BuildCommandFrame(standNumber, kHeightLetter, HeightPayload(displayedTarget, scaleFactor));
}

std::string BuildQueryFrame(int standNumber) { return BuildCommandFrame(standNumber, kQueryLetter, kQueryPayload); }

// A single non-hex character turns the whole text into 0 counts. At scale 94, 987 counts give 10
// remainder 47, a tie that stays at the even 10. 1081 counts give 11 remainder 47, which rounds up
// to 12.
int DecodeReplyHeight(std::string_view heightText, int scaleFactor) {
    const std::int64_t scale = EffectiveScaleFactor(scaleFactor);
    std::int64_t counts = 0;
    for (const char c : heightText) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            counts = 0;
            break;
        }
        counts = counts * 16 + digit;
    }
    if (heightText.empty()) counts = 0;
    // Counts above 65000 read as 0, not 99. Counts between 99 × scale and 65000 clamp to 99 units.
    if (counts > kMaxReplyCounts) {
        counts = 0;
    } else if (counts > kMaxHeight * scale) {
        counts = kMaxHeight * scale;
    }
    // Integer rounding, ties to even: exact whatever the floating-point mode.
    std::int64_t height = counts / scale;
    const std::int64_t twiceRest = 2 * (counts % scale);
    if (twiceRest > scale || (twiceRest == scale && height % 2 != 0)) ++height;
    return static_cast<int>(height);
}

// std::from_chars rejects a leading "+", so one is stripped here. A second sign after it ("+-5",
// "++5") gives 0 instead of letting from_chars read "-5".
int DecimalTextValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
    }
    if (text.empty()) return 0;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // Trailing characters such as "12a" and out-of-range values both give 0.
    if (error != std::errc() || stop != end) return 0;
    return value;
}

// standNumber is 1-based. Blanks are trimmed first because any left over would make
// DecimalTextValue return 0.
int GetDisplayedTarget(const StandTable& stands, int standNumber) {
    if (standNumber < 1 || standNumber > kStandCount) return 0;
    std::string text = stands[static_cast<std::size_t>(standNumber - 1)].LevelText;
    RemoveLeadingSpaces(text);
    RemoveTrailingSpaces(text);
    return DecimalTextValue(text);
}

}  // namespace lecterna
