// Bounded random-input run of the shell's parsers: a fixed seed, a few thousand random
// and mutated inputs rich in the bytes that matter (NUL, CR, LF, brackets, "=", quotes,
// byte-order marks), each checked against the parsers' invariants.
#include "ShellInvariants.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace lecterna {
namespace {

// The generator depends only on its seed, so the index printed for a failing input reproduces it.
class InputGenerator {
public:
    explicit InputGenerator(std::uint32_t seed) : FRng(seed) {}

    std::string Next(const std::vector<std::string>& seeds) {
        // One input in four is random (0..299 bytes), one in four gets a byte-order mark before
        // 0..119 random bytes, and half are mutated seeds.
        switch (Below(4)) {
        case 0:
            return Random(Below(300));
        case 1:
            return WithMark(Random(Below(120)));
        default:
            return Mutate(seeds[Below(seeds.size())]);
        }
    }

private:
    // Returns a uniform value in 0..n-1. Here n must be at least 1, and every caller guards this:
    // seeds are non-empty, s.empty() is checked first, and at < s.size() holds.
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(FRng); }

    char Byte() {
        // The explicit length 36 keeps the embedded NUL. One byte in four is any value; the rest
        // come from this table.
        static const std::string kInteresting =
            std::string("[]=;\"' \t\r\n\r\n\0x$-+0123456789PIDRSXabc", 36) + "\xEF\xBB\xBF\xFF\xFE\xC3\xBC\x80\xED\xA0";
        if (Below(4) == 0) return static_cast<char>(Below(256));
        return kInteresting[Below(kInteresting.size())];
    }

    std::string Random(std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += Byte();
        return s;
    }

    std::string WithMark(std::string s) {
        static const char* const kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
        // The marks are the UTF-8, UTF-16LE and UTF-16BE byte-order marks.
        return kMarks[Below(3)] + s;
    }

    std::string Mutate(std::string s) {
        const std::size_t edits = 1 + Below(8);
        for (std::size_t e = 0; e < edits; ++e) {
            // The position runs 0..size, so an insert can also append at the end.
            const std::size_t at = s.empty() ? 0 : Below(s.size() + 1);
            switch (Below(5)) {
            case 0:
                if (at < s.size()) s[at] = Byte();
                break;
            case 1:
                s.insert(at, 1, Byte());
                break;
            case 2:
                // Erases 1..8 bytes, never past the end.
                if (at < s.size()) s.erase(at, 1 + Below(std::min<std::size_t>(8, s.size() - at)));
                break;
            case 3:
                // Copies up to 16 bytes from a random place; substr stops at the end of the
                // string.
                if (!s.empty()) s.insert(at, s.substr(Below(s.size()), 1 + Below(16)));
                break;
            default:
                s.insert(at, Below(2) ? "\r\n[" : "=\0");
                break;
            }
        }
        return s;
    }

    std::mt19937 FRng;
};

// The explicit length 22 keeps the UTF-16LE NULs. The seeds mix hex and $ values, comments,
// sections differing only in case, quoted values, duplicate keys, and LF-only and CR-only line
// ends.
const std::vector<std::string> kProfileSeeds = {
    "[Main]\r\nTop=100\r\nLeft=100\r\nCom Port Number=0x10\r\n\r\n; comment\r\n[Run Order]\r\nR0=3\r\nR1=X\r\n",
    "[Preset0]\r\nP0=12\r\nP1=$1F\r\nID=\"Chair\"\r\n[preset0]\r\nP0=9\r\n",
    "\xEF\xBB\xBF[A]\nk = ' quoted '\nk=dup\n[B]\rx=1\r",
    std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22),
};

const std::vector<std::string> kMessageSeeds = {
    "Lecterna texts\r\n1=COM Port Number\r\n12=a=b\r\n 15= spaced \r\n-1=no\r\n40=no\r\n12 =no\r\n",
    "\xEF\xBB\xBFheader\n16=Unable to open COM port\n17=Speaker\n",
    std::string("\xFF\xFEh\0\n\0"
                "1\0"
                "4\0=\0\xFC\0",
                14),
    "only one line 12=x",
};

// An empty returned string means every invariant held. On failure, the input is printed escaped
// together with its index.
TEST(RandomInput, ProfileFileKeepsItsInvariants) {
    InputGenerator generator(20240611);
    for (int i = 0; i < 3000; ++i) {
        const std::string input = generator.Next(kProfileSeeds);
        const std::string broken = fuzz::CheckProfileInvariants(input);
        ASSERT_EQ(broken, "") << "input #" << i << ": " << ::testing::PrintToString(input);
    }
}

TEST(RandomInput, MessageFileParserKeepsItsInvariants) {
    InputGenerator generator(19700101);
    for (int i = 0; i < 3000; ++i) {
        const std::string input = generator.Next(kMessageSeeds);
        const std::string broken = fuzz::CheckMessageFileInvariants(input);
        ASSERT_EQ(broken, "") << "input #" << i << ": " << ::testing::PrintToString(input);
    }
}

// The hand-written seeds exercise every branch of the checks before any mutation.
TEST(RandomInput, SeedInputsPass) {
    // The seeds are checked unmutated, so a failure here points at the checks, not at a mutation.
    for (const std::string& seed : kProfileSeeds) EXPECT_EQ(fuzz::CheckProfileInvariants(seed), "");
    for (const std::string& seed : kMessageSeeds) EXPECT_EQ(fuzz::CheckMessageFileInvariants(seed), "");
}

}  // namespace
}  // namespace lecterna
