// Command frames byte for byte, the checksum, the scale rule, the displayed target and the
// decoding of reply heights.
#include "stands/Protocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace lecterna {
namespace {

// Renders each byte as two uppercase hex digits, with single spaces between them, so a failing
// frame prints readably. The unsigned char cast keeps bytes above 0x7F from sign-extending. The
// four-byte buffer holds the separator, the two digits and the terminator.
std::string Hex(const std::string& bytes) {
    std::string text;
    char byte[4];
    for (const char c : bytes) {
        std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", static_cast<unsigned char>(c));
        text += byte;
    }
    return text;
}

// build is a lambda, so each frame is made inside the loop where a failure is tagged with purpose.
// wire is the expected frame in Hex form.
struct FrameCase {
    const char* purpose;
    std::function<std::string()> build;
    const char* wire;
};

// Each height frame is '*', the stand digit, 'A', the target times 94 in four hex digits, a
// two-digit checksum and CR LF. Stand 1 to 50 gives 50 × 94 = 4700 = 0x125C, and the bytes
// '1','A','1','2','5','C' sum to 0x14D, leaving 4D. 32 × 94 = 3008 = 0x0BC0 and 99 × 94 = 9306 =
// 0x245A.
TEST(CommandFrame, WorkedExamplesByteForByte) {
    const FrameCase cases[] = {
        {"stand 1 to 50", [] { return BuildHeightFrame(1, 50, 94); }, "2A 31 41 31 32 35 43 34 44 0D 0A"},
        {"stand 3 to 32", [] { return BuildHeightFrame(3, 32, 94); }, "2A 33 41 30 42 43 30 35 39 0D 0A"},
        {"stand 8 to 99", [] { return BuildHeightFrame(8, 99, 94); }, "2A 38 41 32 34 35 41 35 35 0D 0A"},
        {"home stand 2", [] { return BuildCommandFrame(2, kHomeLetter, kGroupPayload); },
         "2A 32 4C 30 30 30 30 33 45 0D 0A"},
        {"abort stand 3", [] { return BuildCommandFrame(3, kAbortLetter, kGroupPayload); },
         "2A 33 58 30 30 30 30 34 42 0D 0A"},
        {"query stand 1", [] { return BuildQueryFrame(1); }, "2A 31 51 31 32 33 34 34 43 0D 0A"},
        {"query stand 4", [] { return BuildQueryFrame(4); }, "2A 34 51 31 32 33 34 34 46 0D 0A"},
    };
    for (const FrameCase& c : cases) EXPECT_EQ(Hex(c.build()), c.wire) << c.purpose;
}

// Only the low byte of the sum is kept and appended as two uppercase digits: "1A125C" sums to
// 0x14D and gains "4D".
TEST(CommandFrame, ChecksumIsTheByteSumModulo256InUppercaseHex) {
    std::string body = "1A125C";
    AppendChecksum(body);
    EXPECT_EQ(body, "1A125C4D");

    std::string wraps = "zzz";  // 3 × 0x7A = 0x16E
    AppendChecksum(wraps);
    EXPECT_EQ(wraps, "zzz6E");

    // Non-printable bytes count too, and a sum below 0x10 still takes two digits with a leading
    // zero.
    std::string small = "\x01\x02";
    AppendChecksum(small);
    EXPECT_EQ(small, std::string("\x01\x02") + "03");
}

// The payload is target × scale in uppercase hex, zero-padded to four digits. For example, 1 × 94
// = 94 = 0x5E gives "005E", and 255 × 94 = 23970 = 0x5DA2.
TEST(CommandFrame, HeightPayloadHasAtLeastFourDigits) {
    EXPECT_EQ(HeightPayload(0, 94), "0000");
    EXPECT_EQ(HeightPayload(1, 94), "005E");
    EXPECT_EQ(HeightPayload(99, 94), "245A");
    // Preset heights are bytes and may exceed 99; they are sent as they are.
    EXPECT_EQ(HeightPayload(255, 94), "5DA2");
}

TEST(CommandFrame, CountsAboveFFFFLengthenTheFrame) {
    // 99 × 1000 = 99000 = 182B8 hex.
    const std::string frame = BuildHeightFrame(2, 99, 1000);
    // The expected checksum comes from AppendChecksum over the same body, so this case checks the
    // five-digit payload. The frame is then '*', seven body bytes, two checksum bytes and CR LF,
    // twelve bytes in all.
    std::string body = "2A182B8";
    AppendChecksum(body);
    EXPECT_EQ(frame, "*" + body + "\r\n");
    EXPECT_EQ(frame.size(), 12u);
}

TEST(CommandFrame, HugeScaleDoesNotWrapAndNegativeTargetSendsZero) {
    char expected[32];
    // The product is formed as unsigned long long, so the expected text is the full 99 × INT_MAX
    // rather than a 32-bit wrap.
    std::snprintf(expected, sizeof expected, "%llX", 99ULL * INT_MAX);
    EXPECT_EQ(HeightPayload(99, INT_MAX), expected);
    // Targets below zero, even a product as negative as INT_MIN × INT_MAX, are sent as "0000".
    EXPECT_EQ(HeightPayload(-5, 94), "0000");
    EXPECT_EQ(HeightPayload(INT_MIN, INT_MAX), "0000");
}

TEST(ScaleFactorRule, BelowOneIsTakenAsTheDefaultBothWays) {
    // Every scale below one, down to INT_MIN, must behave exactly like 94 for both encoding and
    // decoding. "FDE8" is 65000 counts, which at 94 exceeds 99 units and is clamped.
    for (const int scale : {0, -1, -94, INT_MIN}) {
        EXPECT_EQ(EffectiveScaleFactor(scale), kDefaultScaleFactor) << scale;
        EXPECT_EQ(HeightPayload(50, scale), HeightPayload(50, 94)) << scale;
        EXPECT_EQ(DecodeReplyHeight("125C", scale), 50) << scale;
        EXPECT_EQ(DecodeReplyHeight("FDE8", scale), 99) << scale;
    }
    // One is the smallest scale kept as given, so 50 is sent as 50 = 0x32.
    EXPECT_EQ(EffectiveScaleFactor(1), 1);
    EXPECT_EQ(HeightPayload(50, 1), "0032");
}

struct DecodeCase {
    const char* text;
    int scale;
    int height;
};

// Decoding divides the counts by the scale, rounds exact halves to even and clamps the result to
// 0–99. Counts above 65000, and text that is not plain hex, read as 0.
TEST(ReplyHeight, DecodesClampsAndRoundsHalfToEven) {
    const DecodeCase cases[] = {
        {"125C", 94, 50},   {"125c", 94, 50},                   // either letter case
        {"FDE8", 94, 99},                                       // 65000: kept, then clamped to 99 units
        {"FDE9", 94, 0},                                        // 65001: reads as the bottom
        {"FFFF", 94, 0},    {"2500", 94, 99},                   // 9472 clamped to 9306
        {"245A", 94, 99},   {"0000", 94, 0},  {"002F", 94, 0},  // 47 / 94 = 0.5 → 0
        {"008D", 94, 2},                                        // 141 / 94 = 1.5 → 2
        {"00EB", 94, 2},                                        // 235 / 94 = 2.5 → 2
        {"0119", 94, 3},                                        // 281 / 94 = 2.99 → 3
        {"12G4", 94, 0},                                        // not hexadecimal
        {" 12A", 94, 0},    {"-001", 94, 0},  {"", 94, 0},     {"0064", 1, 99},  // 100 counts at scale 1: clamped to 99
        {"0003", 2, 2},                                                          // 1.5 → 2
        {"0005", 2, 2},                                                          // 2.5 → 2
        {"0007", 2, 4},                                                          // 3.5 → 4
        {"FDE8", 70000, 1},                                                      // 65000 / 70000 = 0.93 → 1
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeReplyHeight(c.text, c.scale), c.height) << '"' << c.text << "\" / " << c.scale;
}

// Sweeps all 65536 four-digit replies. ASSERT stops at the first out-of-range height instead of
// reporting thousands of failures.
TEST(ReplyHeight, EveryCountDecodesIntoZeroToNinetyNine) {
    char text[8];
    for (unsigned counts = 0; counts <= 0xFFFF; ++counts) {
        std::snprintf(text, sizeof text, "%04X", counts);
        const int height = DecodeReplyHeight(text, 94);
        ASSERT_GE(height, 0) << counts;
        ASSERT_LE(height, 99) << counts;
    }
}

struct TargetCase {
    const char* level;
    int target;
};

TEST(DisplayedTarget, ReadsTheLevelTextAsDecimal) {
    // The level text is read as a decimal int after trimming spaces only, and a single leading
    // sign is allowed. Any other character, an empty text, or a value too large for int gives 0.
    const TargetCase cases[] = {
        {"12", 12},  {"  12  ", 12}, {"", 0},    {"   ", 0},
        {"abc", 0},  {"12a", 0},     {"1 2", 0}, {"\t12", 0},  // only blanks are trimmed
        {"099", 99}, {"+7", 7},      {"-3", -3}, {"99999999999", 0},
        {"0x1F", 0}, {"$1F", 0},     {"--3", 0}, {"+-3", 0},
    };
    for (const TargetCase& c : cases) {
        // A fresh table for each case means no earlier LevelText leaks in. Entry 4 is read as
        // stand 5, so stand numbers are one-based.
        StandTable stands{};
        stands[4].LevelText = c.level;
        EXPECT_EQ(GetDisplayedTarget(stands, 5), c.target) << '"' << c.level << '"';
    }
}

TEST(DisplayedTarget, StandNumbersOutsideOneToEightGiveZero) {
    StandTable stands{};
    for (auto& stand : stands) stand.LevelText = "42";
    EXPECT_EQ(GetDisplayedTarget(stands, 1), 42);
    EXPECT_EQ(GetDisplayedTarget(stands, 8), 42);
    // Stand numbers 1 and 8 reach the first and last entries. Any number outside 1–8 gives 0, even
    // though every entry holds "42".
    for (const int number : {0, 9, -1, 255, 256}) EXPECT_EQ(GetDisplayedTarget(stands, number), 0);
}

}  // namespace
}  // namespace lecterna
