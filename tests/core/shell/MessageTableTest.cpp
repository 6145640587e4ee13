// Message file rules: the header line, number forms, later lines winning, encodings and
// the file shipped with the program.
#include "shell/MessageTable.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace lecterna {
namespace {

// One case of the line rules: a line of the message file and the single entry it should leave set,
// or none.
struct LineCase {
    const char* name;
    std::string line;
    // -1 matches no index in the loop, so every entry must come out empty.
    int number;        // entry the line should set, -1 for none
    std::string text;  // its text
};

class MessageLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MessageLineTest, SetsOnlyWhatTheRulesAllow) {
    const LineCase& c = GetParam();
    // The line goes second because the first line of a message file is never read as an entry. The
    // "header" line in front keeps the case line from being skipped.
    const MessageTable table = ParseMessageFile("header\r\n" + c.line + "\r\n");
    // Checks all kSize entries, not only the expected one, so a line that sets the wrong number
    // fails too. For "Forty" (number -1) every entry must stay empty; for "Plain" only entry 12
    // may hold "Actual Height".
    for (int n = 0; n < MessageTable::kSize; ++n) EXPECT_EQ(table[n], n == c.number ? c.text : "") << "entry " << n;
}

// Accepted numbers may have leading spaces, one sign, leading zeros and "-0". They must fall in
// 0..39 and be followed at once by "=". Everything after the first "=" is kept unchanged as the
// text. Tabs, inner spaces, hex forms and numbers too large to fit are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Rules, MessageLineTest,
    ::testing::Values(LineCase{"Plain", "12=Actual Height", 12, "Actual Height"},
                      LineCase{"SplitAtFirstEquals", "12=a=b", 12, "a=b"},
                      LineCase{"TextKeepsOuterSpaces", "12= a ", 12, " a "}, LineCase{"EmptyText", "12=", 12, ""},
                      LineCase{"SpacesBeforeNumber", "  12=x", 12, "x"}, LineCase{"PlusSign", "+12=x", 12, "x"},
                      LineCase{"LeadingZeros", "012=x", 12, "x"}, LineCase{"MinusZero", "-0=x", 0, "x"},
                      LineCase{"Zero", "0=x", 0, "x"}, LineCase{"Last", "39=x", 39, "x"},
                      LineCase{"SpaceBeforeEquals", "12 =x", -1, ""}, LineCase{"TabBeforeNumber", "\t12=x", -1, ""},
                      LineCase{"SpaceAfterSign", "- 1=x", -1, ""}, LineCase{"NotANumber", "abc=x", -1, ""},
                      LineCase{"HexIsNotDecimal", "0x0C=x", -1, ""}, LineCase{"EmptyNumber", "=x", -1, ""},
                      LineCase{"SignOnly", "-=x", -1, ""}, LineCase{"MinusOne", "-1=x", -1, ""},
                      LineCase{"Forty", "40=x", -1, ""}, LineCase{"Huge", "99999999999999999999=x", -1, ""},
                      LineCase{"NoEquals", "12", -1, ""}, LineCase{"SpaceInsideNumber", "1 2=x", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of one line, with or without a line end, sets nothing. In "12=abc\n12=def" only the
// second line counts, so entry 12 gets "def". An empty file gives empty entries.
TEST(MessageFile, FirstLineIsNeverAnEntry) {
    EXPECT_EQ(ParseMessageFile("12=abc")[12], "");
    EXPECT_EQ(ParseMessageFile("12=abc\r\n")[12], "");
    EXPECT_EQ(ParseMessageFile("12=abc\n12=def")[12], "def");
    EXPECT_EQ(ParseMessageFile("")[12], "");
}

TEST(MessageFile, LaterLineWins) {
    // Entry 15 is set twice, and the second value replaces the first. The line in between for
    // entry 16 is not disturbed.
    const MessageTable t = ParseMessageFile("hdr\n15=first\n16=port\n15=second\n");
    EXPECT_EQ(t[15], "second");
    EXPECT_EQ(t[16], "port");
}

TEST(MessageFile, EveryLineEndSeparatesLinesAndEmptyLinesAreSkipped) {
    // The line ends here are CR, CRLF, an empty CRLF line, LF and CR again, and the last line has
    // none. Each of the four entries must still be read.
    const MessageTable t = ParseMessageFile("hdr\r1=a\r\n\r\n2=b\n3=c\r4=d");
    EXPECT_EQ(t[1], "a");
    EXPECT_EQ(t[2], "b");
    EXPECT_EQ(t[3], "c");
    EXPECT_EQ(t[4], "d");
}

TEST(MessageFile, ByteOrderMarkSelectsTheEncoding) {
    // "hdr", then 14=Redner\u00FC, in each encoding.
    const std::string utf8Bom = "\xEF\xBB\xBFhdr\r\n14=Redner\xC3\xBC\r\n";
    // The explicit length of 20 is needed because the literal holds NUL bytes, and building a
    // std::string from the pointer alone would stop at the first one.
    const std::string utf16le(
        "\xFF\xFEh\0d\0r\0\n\0"
        "1\0"
        "4\0=\0R\0\xFC\0",
        20);
    const std::string utf16be(
        "\xFE\xFF\0h\0d\0r\0\n\0"
        "1\0"
        "4\0=\0R\0\xFC",
        20);
    // Whatever the file's encoding, the text comes back as UTF-8. The UTF-8 byte order mark is
    // dropped before the header line.
    EXPECT_EQ(ParseMessageFile(utf8Bom)[14], "Redner\xC3\xBC");
    EXPECT_EQ(ParseMessageFile(utf16le)[14], "R\xC3\xBC");
    EXPECT_EQ(ParseMessageFile(utf16be)[14], "R\xC3\xBC");
}

// A file that is not UTF-8 comes from an older installation: its legacy code page is used.
TEST(MessageFile, AFileThatIsNotUtf8ReadsInTheLegacyCodePage) {
    // The literal is split so "b" is not swallowed by the hex escape before it, since a hex escape
    // takes every hex digit that follows. A single byte that is not valid UTF-8 switches the whole
    // file to the legacy code page, and each such byte comes back as two UTF-8 bytes.
    EXPECT_EQ(ParseMessageFile("hdr\n17=a\xFF"
                               "b\n")[17],
              "a\xC3\xBF"
              "b");
    EXPECT_EQ(ParseMessageFile("hdr\r\n14=H\xF6he\r\n")[14], "H\xC3\xB6he");
}

TEST(MessageFile, OutOfRangeLookupsAreEmpty) {
    // Entries 0 and 39 are the first and last slots. Indexing one below or one above must give an
    // empty string rather than reach outside the table.
    const MessageTable t = ParseMessageFile("hdr\n0=zero\n39=last\n");
    EXPECT_EQ(t[0], "zero");
    EXPECT_EQ(t[39], "last");
    EXPECT_EQ(t[-1], "");
    EXPECT_EQ(t[40], "");
}

TEST(MessageFile, MissingFileGivesEmptyEntries) {
    // Nothing is written into the fresh folder, so the file is absent and loading must not fail.
    test::TempFolder dir;
    const MessageTable t = LoadMessageTable(dir.File("standlift.msg"));
    for (int n = 0; n < MessageTable::kSize; ++n) EXPECT_EQ(t[n], "");
}

TEST(MessageFile, LoadReadsTheFileAsIs) {
    test::TempFolder dir;
    test::WriteBytes(dir.File("standlift.msg"), "hdr\r\n16=Unable to open COM port\r\n");
    EXPECT_EQ(LoadMessageTable(dir.File("standlift.msg"))[16], "Unable to open COM port");
}

// The program appends "?" to every question except entry 5, which is shown alone.
TEST(ShippedMessageFile, SetsEntriesOneToThirtySixAndNothingElse) {
    // LECTERNA_DATA_DIR must expand to a string literal for this adjacent-literal concatenation to
    // compile.
    const MessageTable t = LoadMessageTable(LECTERNA_DATA_DIR "/standlift.msg");
    EXPECT_EQ(t[0], "");
    // Every entry from 1 to 36 must be non-empty and a single line. Only entry 5 may carry a
    // question mark.
    for (int n = 1; n <= 36; ++n) {
        EXPECT_FALSE(t[n].empty()) << "entry " << n;
        EXPECT_EQ(t[n].find_first_of("\r\n"), std::string::npos) << "entry " << n;
        if (n != 5) {
            EXPECT_EQ(t[n].find('?'), std::string::npos) << "entry " << n;
        }
    }
    EXPECT_EQ(t[5].back(), '?');
    // Entries from 37 up to the table size must be left unset by the shipped file.
    for (int n = 37; n < MessageTable::kSize; ++n) EXPECT_EQ(t[n], "") << "entry " << n;
    EXPECT_EQ(t[16], "Unable to open COM port");
    EXPECT_EQ(t[15], "Save changes to the preset database");
    EXPECT_EQ(t[28], "Save changes to the run order");
}

}  // namespace
}  // namespace lecterna
