// Byte-order marks, lossy decoding and line splitting.
#include "text/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace lecterna {
namespace {

// bytes is built with explicit lengths where it holds NULs, which a plain literal would cut short.
struct DecodeCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::u16string text;
};

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

// DecodeText returns the detected encoding together with the text, with any byte-order mark
// removed.
TEST_P(DecodeTextTest, DetectsEncodingAndDecodes) {
    const DecodeCase& c = GetParam();
    const DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.text, c.text);
}

// Literals are split where a hex escape is followed by a letter that is itself a hex digit, as in
// "\x9F" "e", because the escape would otherwise swallow it. Both an empty input and unmarked
// valid UTF-8 count as SystemCodePage. Each broken UTF-16 unit becomes one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTextTest,
    ::testing::Values(DecodeCase{"Empty", "", TextEncoding::SystemCodePage, u""},
                      DecodeCase{"PlainUtf8",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 TextEncoding::SystemCodePage, u"Gr\u00FC\u00DFe"},
                      DecodeCase{"Utf8Bom", "\xEF\xBB\xBFok", TextEncoding::Utf8Bom, u"ok"},
                      DecodeCase{"Utf16LE",
                                 std::string("\xFF\xFE"
                                             "A\0\xAC\x20",
                                             6),
                                 TextEncoding::Utf16LE, u"A\u20AC"},
                      DecodeCase{"Utf16BE", std::string("\xFE\xFF\0A\x20\xAC", 6), TextEncoding::Utf16BE, u"A\u20AC"},
                      DecodeCase{"Utf16LESurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6),
                                 TextEncoding::Utf16LE, u"\U0001F600"},
                      DecodeCase{"Utf16OddTrailingByte",
                                 std::string("\xFF\xFE"
                                             "A\0B",
                                             5),
                                 TextEncoding::Utf16LE, u"A\uFFFD"},
                      DecodeCase{"Utf16UnpairedHigh",
                                 std::string("\xFF\xFE\x3D\xD8"
                                             "A\0",
                                             6),
                                 TextEncoding::Utf16LE, u"\uFFFDA"},
                      DecodeCase{"Utf16UnpairedLow",
                                 std::string("\xFF\xFE\x00\xDE"
                                             "A\0",
                                             6),
                                 TextEncoding::Utf16LE, u"\uFFFDA"},
                      // Not UTF-8 without a mark: a file from an older installation.
                      DecodeCase{"LoneBomByte", "\xFF", TextEncoding::LegacyCodePage, u"\u00FF"},
                      DecodeCase{"TruncatedBom", "\xEF\xBB", TextEncoding::LegacyCodePage, u"\u00EF\u00BB"},
                      DecodeCase{"Windows1252", "H\xF6he \x80 \x93x\x94", TextEncoding::LegacyCodePage,
                                 u"H\u00F6he \u20AC \u201Cx\u201D"}),
    [](const auto& info) { return std::string(info.param.name); });

// text is the expected UTF-16 result of the lossy decoding.
struct InvalidUtf8Case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class InvalidUtf8Test : public ::testing::TestWithParam<InvalidUtf8Case> {};

// Each bad sequence costs one U+FFFD, and the good text after it survives.
TEST_P(InvalidUtf8Test, BecomesReplacementCharacter) {
    // Besides the replacement output, IsValidUtf8 must reject every case.
    const InvalidUtf8Case& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    EXPECT_FALSE(IsValidUtf8(c.bytes));
}

// A truncated but well-begun sequence costs one U+FFFD, however many bytes it had. Bytes that can
// never form a character, such as an overlong C0, an encoded surrogate or a value above U+10FFFF,
// cost one each.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8Test,
    ::testing::Values(InvalidUtf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                      InvalidUtf8Case{"TruncatedAtEnd", "a\xC3", u"a\uFFFD"},
                      InvalidUtf8Case{"TruncatedBeforeAscii", "\xE2\x82z", u"\uFFFDz"},
                      InvalidUtf8Case{"Overlong", "\xC0\xAFz", u"\uFFFD\uFFFDz"},
                      InvalidUtf8Case{"OverlongThreeBytes", "\xE0\x80\xAFz", u"\uFFFD\uFFFD\uFFFDz"},
                      InvalidUtf8Case{"EncodedSurrogate", "\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
                      InvalidUtf8Case{"AboveUnicode", "\xF4\x90\x80\x80z", u"\uFFFD\uFFFD\uFFFD\uFFFDz"},
                      InvalidUtf8Case{"InvalidLeadByte", "\xFFz", u"\uFFFDz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real U+FFFD and an embedded NUL are both valid, so decoded replacement output and zero bytes
// are not mistaken for errors.
TEST(TextCodec, ValidUtf8IsRecognisedIncludingARealReplacementCharacter) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80 \xE2\x82\xAC"));
    EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
}

// Each encoding must be detected back from its own output, with the surrogate pair and CR LF
// intact. LegacyCodePage is left out because it writes the emoji as '?'.
TEST(TextCodec, EncodeThenDecodeGivesTheTextBackInEveryEncoding) {
    const std::u16string text = u"Sprecher \u00C4\u20AC \U0001F600\r\nzwei";
    for (const TextEncoding encoding :
         {TextEncoding::SystemCodePage, TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const std::string bytes = EncodeText(text, encoding);
        const DecodedText decoded = DecodeText(bytes);
        EXPECT_EQ(decoded.encoding, encoding);
        EXPECT_EQ(decoded.text, text);
        // Decoding straight to UTF-8 must agree with converting the UTF-16 result.
        EXPECT_EQ(DecodeTextToUtf8(bytes), Utf16ToUtf8(text));
    }
}

// An unpaired surrogate of either half becomes EF BF BD, which is U+FFFD in UTF-8.
TEST(TextCodec, UnpairedSurrogateBecomesReplacementInUtf8) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

// The narrow and the UTF-16 overloads must split the same text into the same lines.
TEST_P(SplitLinesTest, SplitsAtEveryLineEndKeepingEmptyLines) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitLines(std::string_view(c.text)), c.lines);

    std::vector<std::u16string> wide;
    for (const auto& line : c.lines) wide.push_back(Utf8ToUtf16(line));
    EXPECT_EQ(SplitLines(std::u16string_view(Utf8ToUtf16(c.text))), wide);
}

// CR, LF and CR LF each end one line, while LF followed by CR counts as two breaks. A final break
// adds no empty line, and a lone break gives one empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoBreak", "a", {"a"}},
                      SplitCase{"FinalBreakGivesNoEmptyLine", "a\r\n", {"a"}}, SplitCase{"CrLf", "a\r\nb", {"a", "b"}},
                      SplitCase{"Lf", "a\nb\n", {"a", "b"}}, SplitCase{"CrOnly", "a\rb\r", {"a", "b"}},
                      SplitCase{"EmptyLinesKept", "a\n\nb", {"a", "", "b"}},
                      SplitCase{"TwoCrAreTwoBreaks", "a\r\rb", {"a", "", "b"}},
                      SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}}, SplitCase{"OnlyABreak", "\r\n", {""}},
                      SplitCase{"MixedEnds", "1\r\n2\n3\r4", {"1", "2", "3", "4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every upper byte of the legacy code page reads as some character (never U+FFFD, the
// holes of Windows-1252 included) and is written back as the same byte.
TEST(LegacyCodePage, EveryUpperByteSurvivesARoundTrip) {
    // The input is "Name=" plus all 128 bytes from 0x80 to 0xFF. The legacy page must map each
    // byte to exactly one UTF-16 unit, so index 5 holds byte 0x80.
    std::string bytes = "Name=";
    for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
    const DecodedText decoded = DecodeText(bytes);
    ASSERT_EQ(decoded.encoding, TextEncoding::LegacyCodePage);
    ASSERT_EQ(decoded.text.size(), bytes.size());
    EXPECT_EQ(decoded.text.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(decoded.text[5], u'\u20AC');         // 0x80, the euro sign
    EXPECT_EQ(decoded.text[5 + 0x1F], u'\u0178');  // 0x9F
    EXPECT_EQ(EncodeText(decoded.text, TextEncoding::LegacyCodePage), bytes);
    // Through UTF-8, as the profile and run order files keep their text.
    EXPECT_EQ(EncodeText(Utf8ToUtf16(DecodeTextToUtf8(bytes)), TextEncoding::LegacyCodePage), bytes);
}

// Without a mark, valid UTF-8 is detected as SystemCodePage, and SystemCodePage writes UTF-8
// bytes. Such text therefore keeps its encoding when written back.
TEST(LegacyCodePage, ValidUtf8WithoutMarkStaysUtf8) {
    EXPECT_EQ(DetectEncoding("H\xC3\xB6he"), TextEncoding::SystemCodePage);
    EXPECT_EQ(EncodeText(u"H\u00F6he", TextEncoding::SystemCodePage), "H\xC3\xB6he");
}

// Characters the code page lacks become '?', and a surrogate pair gives a single '?'. U+00F3 maps
// to byte 0xF3.
TEST(LegacyCodePage, ACharacterTheCodePageLacksIsWrittenAsQuestionMark) {
    EXPECT_EQ(EncodeText(u"\u0141\u00F3d\u017A \U0001F600", TextEncoding::LegacyCodePage),
              "?\xF3"
              "d? ?");
}

// The environment is changed in a child, so that the other tests keep the default.
TEST(LegacyCodePage, TheEnvironmentNamesAnotherCodePage) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports only through its exit code. _exit ends it without running atexit handlers
    // or flushing the stdio buffers copied from the parent.
    if (child == 0) {
        ::setenv("LECTERNA_CODEPAGE", "CP1251", 1);
        const bool cyrillic = DecodeText("\xC0\xFF").text == u"\u0410\u044F" &&
                              EncodeText(u"\u0410\u044F", TextEncoding::LegacyCodePage) == "\xC0\xFF";
        ::_exit(cyrillic ? 0 : 1);
    }
    int status = 0;
    // The parent waits for this child and requires a normal exit with status 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "CP1251 not used";
}

// An unrecognised name must still decode 0x80 as the euro sign, as Windows-1252 does.
TEST(LegacyCodePage, AnUnknownNameFallsBackToWindows1252) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LECTERNA_CODEPAGE", "NO-SUCH-CODEPAGE", 1);
        ::_exit(DecodeText("\x80").text == u"\u20AC" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lecterna
