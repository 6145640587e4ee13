// Run order files: line splitting, encodings and their marks, exact bytes written, and
// saves that fail without harming the old file.
#include "runorder/RunOrderFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <ostream>

namespace lecterna {
namespace {

using List = std::vector<std::string>;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Builds a byte string from int values, so bytes such as 0x00 or 0xFF need no string-literal
// escapes.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

// Every entry ends in CR LF, the last one included. An empty list writes nothing at all, not even
// the UTF-16 byte-order mark.
TEST(RunOrderFileFormat, EntriesEndInCrLf) {
    EXPECT_EQ(FormatRunOrderText({"5", "17"}, TextEncoding::SystemCodePage),
              Bytes({0x35, 0x0D, 0x0A, 0x31, 0x37, 0x0D, 0x0A}));
    EXPECT_EQ(FormatRunOrderText({}, TextEncoding::SystemCodePage), "");
    EXPECT_EQ(FormatRunOrderText({}, TextEncoding::Utf16LE), "") << "an empty run order has no mark either";
}

TEST(RunOrderFileSave, WritesTheExactBytesAndAnEmptyFileForNoEntries) {
    TempFolder folder;
    RunOrderFile file;
    const std::string path = folder.File("Gala 2021.ord");
    ASSERT_TRUE(file.SaveRunOrderFile(path, {"5", "17"}));
    EXPECT_EQ(ReadBytes(path), Bytes({0x35, 0x0D, 0x0A, 0x31, 0x37, 0x0D, 0x0A}));

    // An empty list still succeeds and replaces the earlier contents with a file of zero length
    // rather than removing it.
    ASSERT_TRUE(file.SaveRunOrderFile(path, {}));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(test::CountFolderEntries(folder.Path()), 1) << "no temporary file left behind";
}

// ---- reading, then writing back in the encoding read ----------------------------------

struct RoundTripCase {
    // name becomes the test name through the lambda at the end of the instantiation. fileBytes are
    // written to disk unchanged, and entries and encoding are what the load must give.
    const char* name;
    std::string fileBytes;
    List entries;
    TextEncoding encoding;
    std::string savedBytes;  // what saving the same entries writes
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RunOrderFileRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The round trip uses a single RunOrderFile, so the encoding detected by LoadRunOrderFile is the
// one SaveRunOrderFile then uses for the fresh output file.
TEST_P(RunOrderFileRoundTrip, ReadsLinesAndWritesThemBackInTheSameEncoding) {
    const RoundTripCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("list.ord");
    WriteBytes(path, c.fileBytes);

    RunOrderFile file;
    const RunOrderReadResult read = file.LoadRunOrderFile(path);
    ASSERT_EQ(read.Status, RunOrderReadStatus::Read);
    EXPECT_EQ(read.Entries, c.entries);
    EXPECT_EQ(file.Encoding(), c.encoding);

    const std::string out = folder.File("out.ord");
    ASSERT_TRUE(file.SaveRunOrderFile(out, read.Entries));
    EXPECT_EQ(ReadBytes(out), c.savedBytes);
}

// The byte-order marks that select UTF-8, UTF-16 little-endian and UTF-16 big-endian when they
// open a file.
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kLEMark = Bytes({0xFF, 0xFE});
const std::string kBEMark = Bytes({0xFE, 0xFF});

// CR LF, a lone LF and a lone CR each end a line, but LF then CR counts as two breaks. A final
// break adds no empty entry, yet a file of just CR LF gives one empty entry. A last line without a
// break is saved with one. Entries are neither trimmed nor checked. Text without a mark that is
// not UTF-8 loads as LegacyCodePage, with entries held as UTF-8 and converted back byte for byte.
// A mark is kept on save, but a file holding only a mark saves as empty.
INSTANTIATE_TEST_SUITE_P(
    Files, RunOrderFileRoundTrip,
    testing::Values(RoundTripCase{"Plain", "5\r\n17\r\n", {"5", "17"}, TextEncoding::SystemCodePage, "5\r\n17\r\n"},
                    RoundTripCase{"MixedLineEnds",
                                  "1\r\n2\n3\r4",
                                  {"1", "2", "3", "4"},
                                  TextEncoding::SystemCodePage,
                                  "1\r\n2\r\n3\r\n4\r\n"},
                    RoundTripCase{"LfThenCrIsTwoBreaks",
                                  "1\n\r2\r\r\n3",
                                  {"1", "", "2", "", "3"},
                                  TextEncoding::SystemCodePage,
                                  "1\r\n\r\n2\r\n\r\n3\r\n"},
                    RoundTripCase{"EmptyLinesKept",
                                  "1\r\n\r\n\r\n2\r\n",
                                  {"1", "", "", "2"},
                                  TextEncoding::SystemCodePage,
                                  "1\r\n\r\n\r\n2\r\n"},
                    RoundTripCase{"OnlyALineBreak", "\r\n", {""}, TextEncoding::SystemCodePage, "\r\n"},
                    RoundTripCase{"EmptyFile", "", {}, TextEncoding::SystemCodePage, ""},
                    RoundTripCase{"EntriesNotTrimmedNorChecked",
                                  " 4 \r\nx\r\n-3\r\n777\r\n12",
                                  {" 4 ", "x", "-3", "777", "12"},
                                  TextEncoding::SystemCodePage,
                                  " 4 \r\nx\r\n-3\r\n777\r\n12\r\n"},
                    // Not UTF-8: read in the legacy code page, written back byte for byte.
                    RoundTripCase{"BinaryBytesKeptExactly",
                                  std::string("\x00\x80\xFF\r\n\x01\x1A", 7),
                                  {std::string("\x00\xE2\x82\xAC\xC3\xBF", 6), "\x01\x1A"},
                                  TextEncoding::LegacyCodePage,
                                  std::string("\x00\x80\xFF\r\n\x01\x1A\r\n", 9)},
                    RoundTripCase{"Windows1252Names",
                                  "Dr H\xF6he\r\nJos\xE9 \x96 panel\n",
                                  {"Dr H\xC3\xB6he", "Jos\xC3\xA9 \xE2\x80\x93 panel"},
                                  TextEncoding::LegacyCodePage,
                                  "Dr H\xF6he\r\nJos\xE9 \x96 panel\r\n"},
                    RoundTripCase{"Utf8WithoutMarkStaysUtf8",
                                  "Dr H\xC3\xB6he\r\n",
                                  {"Dr H\xC3\xB6he"},
                                  TextEncoding::SystemCodePage,
                                  "Dr H\xC3\xB6he\r\n"},
                    RoundTripCase{"Utf8Mark",
                                  kUtf8Mark + "5\r\n17\n\xC3\xA9",
                                  {"5", "17", "\xC3\xA9"},
                                  TextEncoding::Utf8Bom,
                                  kUtf8Mark + "5\r\n17\r\n\xC3\xA9\r\n"},
                    RoundTripCase{"Utf8MarkAlone", kUtf8Mark, {}, TextEncoding::Utf8Bom, ""},
                    RoundTripCase{"Utf16LE",
                                  kLEMark + Bytes({'5', 0, '\r', 0, '\n', 0, '1', 0, '7', 0, '\n', 0, 0x16, 0x04}),
                                  {"5", "17", "\xD0\x96"},
                                  TextEncoding::Utf16LE,
                                  kLEMark + Bytes({'5',  0, '\r', 0, '\n', 0,    '1',  0, '7',  0,
                                                   '\r', 0, '\n', 0, 0x16, 0x04, '\r', 0, '\n', 0})},
                    RoundTripCase{"Utf16BE",
                                  kBEMark + Bytes({0, '5', 0, '\r', 0, '1', 0, '7', 0, '\r', 0, '\n'}),
                                  {"5", "17"},
                                  TextEncoding::Utf16BE,
                                  kBEMark + Bytes({0, '5', 0, '\r', 0, '\n', 0, '1', 0, '7', 0, '\r', 0, '\n'})}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A save uses the encoding the same object last read successfully; a fresh object writes the
// system code page without a mark.
TEST(RunOrderFileEncoding, FollowsTheFileReadLast) {
    TempFolder folder;
    RunOrderFile file;
    const std::string out = folder.File("out.ord");
    ASSERT_TRUE(file.SaveRunOrderFile(out, {"1"}));
    EXPECT_EQ(ReadBytes(out), "1\r\n") << "before any read: the system code page, no mark";

    const std::string utf16 = folder.File("utf16.ord");
    WriteBytes(utf16, kLEMark + Bytes({'9', 0, '\r', 0, '\n', 0}));
    ASSERT_EQ(file.LoadRunOrderFile(utf16).Status, RunOrderReadStatus::Read);
    ASSERT_TRUE(file.SaveRunOrderFile(out, {"1", "2"}));
    EXPECT_EQ(ReadBytes(out), kLEMark + Bytes({'1', 0, '\r', 0, '\n', 0, '2', 0, '\r', 0, '\n', 0}));

    // A missing file reads nothing, so the encoding stays.
    EXPECT_EQ(file.LoadRunOrderFile(folder.File("none.ord")).Status, RunOrderReadStatus::Missing);
    EXPECT_EQ(file.Encoding(), TextEncoding::Utf16LE);

    const std::string plain = folder.File("plain.ord");
    WriteBytes(plain, "3\n");
    // A plain file with no mark sets the encoding back to the system code page, so the next save
    // drops the UTF-16 mark.
    ASSERT_EQ(file.LoadRunOrderFile(plain).Status, RunOrderReadStatus::Read);
    ASSERT_TRUE(file.SaveRunOrderFile(out, {"4"}));
    EXPECT_EQ(ReadBytes(out), "4\r\n");
}

// An odd byte count after the mark and a lone high surrogate still load. Only the first entry and
// the presence of '2' in the second are pinned, leaving open how the odd tail is decoded.
TEST(RunOrderFileRead, OddUtf16LengthAndLoneSurrogatesLoad) {
    TempFolder folder;
    const std::string path = folder.File("odd.ord");
    WriteBytes(path, kLEMark + Bytes({'1', 0, '\n', 0, 0x00, 0xD8, '2', 0, '3'}));
    RunOrderFile file;
    const RunOrderReadResult read = file.LoadRunOrderFile(path);
    ASSERT_EQ(read.Status, RunOrderReadStatus::Read);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0], "1");
    EXPECT_NE(read.Entries[1].find('2'), std::string::npos);
}

TEST(RunOrderFileRead, MissingFileAndFolderReadAsMissing) {
    TempFolder folder;
    RunOrderFile file;
    EXPECT_EQ(file.LoadRunOrderFile(folder.File("nothing.ord")).Status, RunOrderReadStatus::Missing);
    // A path naming a folder reads as Missing, like an absent file, not as Failed.
    EXPECT_EQ(file.LoadRunOrderFile(folder.Path()).Status, RunOrderReadStatus::Missing);
}

TEST(RunOrderFileRead, FileThatCannotBeReadFails) {
    // Reading this file's first bytes fails with an I/O error on Linux.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    RunOrderFile file;
    const RunOrderReadResult read = file.LoadRunOrderFile("/proc/self/mem");
    // Failed differs from Missing: the file exists but its bytes cannot be read, and no entries
    // are returned.
    EXPECT_EQ(read.Status, RunOrderReadStatus::Failed);
    EXPECT_TRUE(read.Entries.empty());
}

// A FIFO without a writer would hold a reader for good, and /dev/zero never ends: both are
// files that cannot be read, and the entries stay as they were.
TEST(RunOrderFileRead, SpecialFilesFailAtOnce) {
    TempFolder folder;
    // Creates a named pipe with owner read and write; nothing in this test opens its write end.
    ASSERT_EQ(::mkfifo(folder.File("gala.ord").c_str(), 0600), 0);
    RunOrderFile file;
    for (const std::string& path : {folder.File("gala.ord"), std::string("/dev/zero")}) {
        const RunOrderReadResult read = file.LoadRunOrderFile(path);
        EXPECT_EQ(read.Status, RunOrderReadStatus::Failed) << path;
        EXPECT_TRUE(read.Entries.empty()) << path;
    }
}

// The entries cycle through 0 to 499, so entry 777777 is 777777 mod 500 = 277 and the last,
// 999999, is 499. Saving them must reproduce the file exactly, since every line already ends in CR
// LF.
TEST(RunOrderFileRead, MillionLines) {
    TempFolder folder;
    const std::string path = folder.File("big.ord");
    std::string bytes;
    for (int i = 0; i < 1'000'000; ++i) {
        bytes += std::to_string(i % 500);
        bytes += "\r\n";
    }
    WriteBytes(path, bytes);
    RunOrderFile file;
    const RunOrderReadResult read = file.LoadRunOrderFile(path);
    ASSERT_EQ(read.Status, RunOrderReadStatus::Read);
    ASSERT_EQ(read.Entries.size(), 1'000'000u);
    EXPECT_EQ(read.Entries[0], "0");
    EXPECT_EQ(read.Entries[777'777], "277");
    EXPECT_EQ(read.Entries.back(), "499");
    ASSERT_TRUE(file.SaveRunOrderFile(folder.File("copy.ord"), read.Entries));
    EXPECT_EQ(ReadBytes(folder.File("copy.ord")), bytes);
}

// ---- failing saves --------------------------------------------------------------------

TEST(RunOrderFileSave, FailureIsReportedAndLeavesTheOldFileIntact) {
    TempFolder folder;
    const std::string path = folder.File("show.ord");
    WriteBytes(path, "1\r\n2\r\n");
    RunOrderFile file;
    // 10,000 entries of "123" plus CR LF come to 50,000 bytes, far over the 1000-byte limit set
    // below.
    const List big(10'000, "123");
    {
        // The limit holds only inside the braces, so the checks after it run without it.
        test::ScopedFileSizeLimit limit(1000);
        EXPECT_FALSE(file.SaveRunOrderFile(path, big));
    }
    // After the failed save, the original contents are still in place.
    EXPECT_EQ(ReadBytes(path), "1\r\n2\r\n");
    // The file was not read this run, so its backup stays beside it; nothing else does.
    EXPECT_EQ(ReadBytes(path + ".bak"), "1\r\n2\r\n");
    EXPECT_EQ(test::CountFolderEntries(folder.Path()), 2) << "the temporary file is removed";
}

TEST(RunOrderFileSave, UnwritablePlacesFail) {
    TempFolder folder;
    RunOrderFile file;
    // An absent parent folder, a path that is a folder, and an empty path each make the save
    // return false.
    EXPECT_FALSE(file.SaveRunOrderFile(folder.File("no/such/folder.ord"), {"1"}));
    EXPECT_FALSE(file.SaveRunOrderFile(folder.Path(), {"1"})) << "a folder is not replaced";
    EXPECT_FALSE(file.SaveRunOrderFile("", {"1"}));
}

TEST(RunOrderFileSave, ReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    const std::string path = folder.File("locked.ord");
    WriteBytes(path, "1\r\n");
    // Mode 0444 leaves no write permission, so the save fails and the old line stays.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    RunOrderFile file;
    EXPECT_FALSE(file.SaveRunOrderFile(path, {"2"}));
    EXPECT_EQ(ReadBytes(path), "1\r\n");
}

// A save through a link of our own replaces the link with the file, which takes the
// permissions of the file the link named; that file is left as it was.
TEST(RunOrderFileSave, ReplacesOurOwnLinkKeepingItsFilesPermissions) {
    TempFolder folder;
    const std::string target = folder.File("real.ord");
    const std::string link = folder.File("link.ord");
    WriteBytes(target, "1\r\n");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // link.ord becomes a symbolic link to real.ord, which has mode 0640.
    std::filesystem::create_symlink(target, link);

    RunOrderFile file;
    ASSERT_TRUE(file.SaveRunOrderFile(link, {"8"}));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(link), "8\r\n");
    EXPECT_EQ(ReadBytes(target), "1\r\n");
    // status follows links, but link.ord is a regular file by now, so this reads the mode of the
    // newly written file.
    EXPECT_EQ(std::filesystem::status(link).permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace lecterna
