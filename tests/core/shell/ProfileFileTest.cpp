// Profile (INI) file rules: lookups, value forms, in-place writes, layout preservation
// and the atomic save.
#include "shell/ProfileFile.h"

#include "TempFolder.h"
#include "shell/FileRead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace lecterna {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// A std::nullopt value means the key must be absent, which is distinct from a key present with an
// empty value.
struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::optional<std::string> value;
};

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {};

// Parses the text alone, with no file involved, and compares the optional result of Read.
TEST_P(ProfileReadTest, ReadsValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ProfileFile::FromText(c.text).Read(c.section, c.key), c.value);
}

// Section and key names match without regard to case, and blanks around the key, the value and the
// header name are trimmed. One matching outer pair of quotes is removed, after trimming, so blanks
// inside the quotes stay. For duplicate keys and duplicate sections only the first copy is
// consulted. A line starting with "[" but lacking "]" is an ordinary key line. The NUL case needs
// the explicit length 10 for the same reason as the UTF-16 case: the literal holds a NUL byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[Main]\r\nTop=5\r\n", "Main", "Top", "5"},
        ReadCase{"SectionCaseIgnored", "[MAIN]\nTop=5\n", "main", "Top", "5"},
        ReadCase{"KeyCaseIgnored", "[Main]\nSTANDS displayed=3\n", "Main", "Stands Displayed", "3"},
        ReadCase{"BlanksAroundKeyAndValue", "[Main]\n  Top \t=  7 \t\n", "Main", "Top", "7"},
        ReadCase{"BlanksInsideHeader", "[ Run Screen ]\nC0=1\n", "Run Screen", "C0", "1"},
        ReadCase{"DoubleQuotesStripped", "[S]\nID=\" Bob \"\n", "S", "ID", " Bob "},
        ReadCase{"SingleQuotesStripped", "[S]\nID='Bob'\n", "S", "ID", "Bob"},
        ReadCase{"OnlyOnePairStripped", "[S]\nID=\"\"Bob\"\"\n", "S", "ID", "\"Bob\""},
        ReadCase{"MismatchedQuotesKept", "[S]\nID=\"Bob'\n", "S", "ID", "\"Bob'"},
        ReadCase{"LoneQuoteKept", "[S]\nID=\"\n", "S", "ID", "\""},
        ReadCase{"QuotesInsideKept", "[S]\nID=a\"b\"c\n", "S", "ID", "a\"b\"c"},
        ReadCase{"ValueHoldsEquals", "[S]\nK=a=b\n", "S", "K", "a=b"},
        ReadCase{"EmptyValue", "[S]\nK=\n", "S", "K", ""}, ReadCase{"MissingKey", "[S]\nK=1\n", "S", "J", std::nullopt},
        ReadCase{"MissingSection", "[S]\nK=1\n", "T", "K", std::nullopt},
        ReadCase{"KeyInOtherSection", "[S]\n[T]\nK=1\n", "S", "K", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "K=1\n[S]\n", "S", "K", std::nullopt},
        ReadCase{"CommentIsNoKey", "[S]\n;K=1\n", "S", ";K", std::nullopt},
        ReadCase{"LineWithoutEqualsIsNoKey", "[S]\nK\n", "S", "K", std::nullopt},
        ReadCase{"FirstOfDuplicateKeys", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        ReadCase{"FirstOfDuplicateSections", "[S]\nK=1\n[s]\nK=2\nJ=3\n", "S", "K", "1"},
        ReadCase{"DuplicateSectionKeysUnseen", "[S]\nK=1\n[s]\nJ=3\n", "S", "J", std::nullopt},
        ReadCase{"CrOnlyLineEnds", "[S]\rA=1\rB=2\r", "S", "B", "2"},
        ReadCase{"NoFinalLineEnd", "[S]\nA=1", "S", "A", "1"},
        ReadCase{"HeaderWithTrailingText", "[S] ; note\nA=1\n", "S", "A", "1"},
        ReadCase{"UnclosedBracketIsAKey", "[S]\n[A=1\n", "S", "[A", "1"},
        ReadCase{"Utf8BomBeforeFirstHeader", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "1"},
        ReadCase{"Utf16LEFile", std::string("\xFF\xFE[\0S\0]\0\n\0A\0=\0\xFC\0\n\0", 18), "S", "A", "\xC3\xBC"},
        ReadCase{"NulBytesAreOrdinary", std::string("[S]\nA=x\0y\n", 10), "S", "A", std::string("x\0y", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// One text and what each of the two integer forms should make of it; std::nullopt means the form
// rejects the text.
struct IntegerCase {
    const char* text;
    std::optional<std::int64_t> settings;  // DecimalOrHex0x
    std::optional<std::int64_t> database;  // DecimalOrHex0xOrDollar
};

// "-0x10" gives -16 in both forms. "$1F" gives 31 only where the dollar form is allowed. A prefix
// with no digits ("0x", "$", "-") is rejected. The largest and smallest int64 values are accepted,
// while one past the maximum, or a hex value of 17 digits, is rejected rather than wrapped.
TEST(ProfileInteger, ParsesTheAllowedForms) {
    const IntegerCase cases[] = {
        {"12", 12, 12},
        {" 12", 12, 12},
        {"+12", 12, 12},
        {"-12", -12, -12},
        {"007", 7, 7},
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"-0x10", -16, -16},
        {"$1F", std::nullopt, 31},
        {"$", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"0x1G", std::nullopt, std::nullopt},
        {"- 1", std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"-9223372036854775808", INT64_MIN, INT64_MIN},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"0x10000000000000000", std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        // The quoted text is streamed into the message so a failure names the case; both forms are
        // checked in the same pass.
        EXPECT_EQ(ParseProfileInteger(c.text, IntegerForms::DecimalOrHex0x), c.settings) << '"' << c.text << '"';
        EXPECT_EQ(ParseProfileInteger(c.text, IntegerForms::DecimalOrHex0xOrDollar), c.database)
            << '"' << c.text << '"';
    }
}

TEST(ProfileFile, IntegerAndBooleanReadsFallBackToTheDefault) {
    // Each key exercises one fallback rule of the typed readers.
    const ProfileFile f = ProfileFile::FromText(
        "[S]\nnum=0x10\nquoted=\"42\"\nword=abc\nempty=\non=1\noff=0\ntwo=2\nminus=-1\nyes=yes\ndollar=$20\n");
    EXPECT_EQ(f.ReadInteger("S", "num", 7), 16);
    // Quotes are stripped before the number is parsed, so the quoted value still reads as 42.
    EXPECT_EQ(f.ReadInteger("S", "quoted", 7), 42);
    EXPECT_EQ(f.ReadInteger("S", "word", 7), 7);
    EXPECT_EQ(f.ReadInteger("S", "empty", 7), 7);
    EXPECT_EQ(f.ReadInteger("S", "missing", 7), 7);
    // By default only the settings forms are accepted, so "$20" falls back to 7. The explicit
    // dollar form reads it as 32.
    EXPECT_EQ(f.ReadInteger("S", "dollar", 7), 7);
    EXPECT_EQ(f.ReadInteger("S", "dollar", 7, IntegerForms::DecimalOrHex0xOrDollar), 32);

    EXPECT_TRUE(f.ReadBool("S", "on", false));
    EXPECT_FALSE(f.ReadBool("S", "off", true));
    // Any non-zero integer counts as true, so 2 and -1 both do. "yes" is no integer, so the
    // default is returned whichever way it is set.
    EXPECT_TRUE(f.ReadBool("S", "two", false));
    EXPECT_TRUE(f.ReadBool("S", "minus", false));
    EXPECT_TRUE(f.ReadBool("S", "yes", true));
    EXPECT_FALSE(f.ReadBool("S", "yes", false));
    EXPECT_TRUE(f.ReadBool("S", "missing", true));
    EXPECT_EQ(f.ReadString("S", "missing", "dflt"), "dflt");
    EXPECT_EQ(f.ReadString("S", "word", "dflt"), "abc");
}

TEST(ProfileFile, UnmodifiedFileRoundTripsByteForByte) {
    // Each text stresses keeping bytes unchanged. They include an empty file, mixed and missing
    // line ends, a UTF-8 mark, invalid UTF-8, UTF-16 in both byte orders, duplicate sections and
    // keys, and lines that are neither headers nor keys.
    const std::string texts[] = {
        "",
        "\r\n\r\n",
        "; preamble comment\r\nstray=1\r\n[Main]\r\nTop=5\r\n\r\n; note\r\n[Foreign]\r\nX = \"y\" \r\n",
        "[A]\nk=1\r\nj=2\rl=3",  // mixed line ends, no final one
        "\xEF\xBB\xBF[A]\nk=\xC3\xBC\n",
        "[A]\nbad=\xFF\xFE\xC3\n[B]\n\x80\x81\n",  // invalid UTF-8 is kept as bytes
        std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x3D\xD8\x00\xDE\r\0\n\0", 24),
        std::string("\xFE\xFF\0[\0A\0]\0\n", 10),
        "[A]\n[A]\nk=1\nk=2\n[a]\n",
        "[S]\n[broken\n=novalue\n   \n\t;x\n",
    };
    // With no write in between, ToText must give back exactly the bytes that were parsed.
    for (const std::string& text : texts) EXPECT_EQ(ProfileFile::FromText(text).ToText(), text);
}

// Settings and databases from a Windows installation: read in the legacy code page and
// written back in it, a new value included.
TEST(ProfileFile, ALegacyCodePageFileIsWrittenBackInItsEncoding) {
    ProfileFile f = ProfileFile::FromText("[Preset0]\r\nID=Dr H\xF6he\r\n");
    // The legacy byte is returned as UTF-8.
    EXPECT_EQ(f.Read("Preset0", "ID"), "Dr H\xC3\xB6he");
    // The written value is UTF-8, and ToText turns each character back into a single legacy byte.
    // The new section follows the file's CRLF style.
    f.WriteString("Preset1", "ID", "Jos\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(f.ToText(), "[Preset0]\r\nID=Dr H\xF6he\r\n[Preset1]\r\nID=Jos\xE9 \x80\r\n");
}

TEST(ProfileFile, ReplacedKeyKeepsItsPlaceAndForeignLinesStayByteForByte) {
    ProfileFile f =
        ProfileFile::FromText("; Lecterna\r\n[Main]\r\nTop = 100 \r\nForeign=keep me\r\n\r\n[Other]\r\nTop=1\r\n");
    // The section and key names match [Main] and Top without regard to case, and [Other] is left
    // alone. The replaced line keeps its own key spelling and the blanks up to the value, but the
    // old value and its trailing blank give way to the new one.
    f.WriteInteger("MAIN", "top", 250);
    // Writing the value a line already holds leaves that line's bytes as they were.
    f.WriteString("Main", "Foreign", "keep me");
    EXPECT_EQ(f.ToText(), "; Lecterna\r\n[Main]\r\nTop = 250\r\nForeign=keep me\r\n\r\n[Other]\r\nTop=1\r\n");
}

TEST(ProfileFile, NewKeyGoesAfterTheLastKeyLineOfItsSection) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // A new key goes after the last key line of its section, so blank and comment lines in front
    // of the next header stay with that header. A section with no keys takes the new key right
    // after its header. The new line uses the file's line end. A file with no line end at all gets
    // CRLF, the header line included, while an unterminated last line gets the file's own line end
    // added.
    const Case cases[] = {
        {"BeforeTrailingBlankAndComment", "[A]\na=1\n\n; about B\n[B]\nb=1\n",
         "[A]\na=1\nnew=x\n\n; about B\n[B]\nb=1\n"},
        {"AfterCommentBetweenKeys", "[A]\na=1\n; c\nb=2\n\n", "[A]\na=1\n; c\nb=2\nnew=x\n\n"},
        {"AfterDuplicateKeyLine", "[A]\na=1\na=2\n\n", "[A]\na=1\na=2\nnew=x\n\n"},
        {"RightAfterHeaderWhenNoKeys", "[A]\n; only a comment\n\n", "[A]\nnew=x\n; only a comment\n\n"},
        {"LastSectionWithoutFinalLineEnd", "[A]\na=1", "[A]\na=1\nnew=x\n"},
        {"HeaderWithoutFinalLineEnd", "[A]", "[A]\r\nnew=x\r\n"},
        {"CrOnlyFileKeepsCr", "[A]\ra=1\r", "[A]\ra=1\rnew=x\r"},
    };
    for (const Case& c : cases) {
        ProfileFile f = ProfileFile::FromText(c.before);
        f.WriteString("A", "new", "x");
        EXPECT_EQ(f.ToText(), c.after) << c.name;
    }
}

TEST(ProfileFile, NewSectionGoesAtTheEndInTheFileLineEndStyle) {
    // An empty profile uses CRLF. Left goes into the existing [Main] after Top, even though
    // [Database] was created later.
    ProfileFile empty;
    empty.WriteString("Main", "Top", "1");
    empty.WriteString("Database", "C0", "20");
    empty.WriteString("Main", "Left", "2");
    EXPECT_EQ(empty.ToText(), "[Main]\r\nTop=1\r\nLeft=2\r\n[Database]\r\nC0=20\r\n");

    ProfileFile lf = ProfileFile::FromText("[A]\na=1\n\n");
    lf.WriteString("B", "b", "2");
    EXPECT_EQ(lf.ToText(), "[A]\na=1\n\n[B]\nb=2\n");

    // A file with no line end to copy gets CRLF, and its unterminated comment line is closed
    // first.
    ProfileFile unterminated = ProfileFile::FromText("; just a comment");
    unterminated.WriteString("B", "b", "2");
    EXPECT_EQ(unterminated.ToText(), "; just a comment\r\n[B]\r\nb=2\r\n");
}

TEST(ProfileFile, WritesGoToTheFirstOfDuplicates) {
    // Both reads and writes use the first key line of the first copy of a section. Here k=1
    // becomes k=9, and j is added after that copy's last key line. The later [s] copy and the
    // second k line stay as they were.
    ProfileFile f = ProfileFile::FromText("[S]\nk=1\nk=2\n[s]\nk=3\nj=4\n");
    f.WriteString("S", "k", "9");
    f.WriteString("S", "j", "8");
    EXPECT_EQ(f.ToText(), "[S]\nk=9\nk=2\nj=8\n[s]\nk=3\nj=4\n");
    EXPECT_EQ(f.Read("S", "j"), "8");
}

TEST(ProfileFile, EraseSectionRemovesHeaderAndEveryLineOfEveryCopy) {
    ProfileFile f =
        ProfileFile::FromText("[Main]\nTop=1\n[Run Order]\nR0=5\n; note\n\n[Other]\nx=1\n[RUN ORDER]\nR1=6\n");
    // The name matches both copies without regard to case. Each copy goes with all its lines up to
    // the next header, including the comment and the blank line.
    f.EraseSection("run order");
    EXPECT_FALSE(f.HasSection("Run Order"));
    EXPECT_EQ(f.Read("Run Order", "R0"), std::nullopt);
    EXPECT_EQ(f.ToText(), "[Main]\nTop=1\n[Other]\nx=1\n");

    // After erasure the section is new again, so it is added at the end in the file's LF style.
    f.WriteString("Run Order", "R0", "7");
    EXPECT_EQ(f.ToText(), "[Main]\nTop=1\n[Other]\nx=1\n[Run Order]\nR0=7\n");
    EXPECT_EQ(ProfileFile::FromText(f.ToText()).Read("Run Order", "R0"), "7");

    f.EraseSection("Missing");  // nothing happens
    EXPECT_EQ(f.ToText(), "[Main]\nTop=1\n[Other]\nx=1\n[Run Order]\nR0=7\n");
}

TEST(ProfileFile, EveryWrittenValueReadsBackAsWritten) {
    // Each value would be changed by the read rules if it stood bare on the line: outer blanks,
    // matched quotes, a lone quote, a mix of quotes, an equals sign, a NUL and non-ASCII text.
    // Getting each one back unchanged shows the written form survives those rules.
    const std::string values[] = {"",
                                  "plain",
                                  " lead",
                                  "trail ",
                                  "\"quoted\"",
                                  "'single'",
                                  "\"",
                                  "a=b",
                                  "\t",
                                  "\"both' ",
                                  "x\"y",
                                  std::string("nul\0byte", 8),
                                  "\xC3\xBF\xC3\xBE text"};
    ProfileFile f = ProfileFile::FromText("[S]\nk=old\n");
    for (const std::string& v : values) {
        f.WriteString("S", "k", v);
        // The pointer difference is the value's index in the array, so the third value goes to key
        // "new2". Each value also gets a fresh key in a new section.
        f.WriteString("T", "new" + std::to_string(&v - values), v);
        EXPECT_EQ(f.Read("S", "k"), v);
        const ProfileFile reread = ProfileFile::FromText(f.ToText());
        // Both the in-memory read and a fresh parse of the output must agree, so the written text
        // itself is checked as well as the edited state.
        EXPECT_EQ(reread.Read("S", "k"), v);
        EXPECT_EQ(reread.Read("T", "new" + std::to_string(&v - values)), v);
    }
}

TEST(ProfileFile, LineBreaksInValuesCannotSplitTheLine) {
    ProfileFile f;
    f.WriteString("S", "k", "one\r\ntwo\nthree");
    f.WriteString("S", "j", "after");
    const ProfileFile reread = ProfileFile::FromText(f.ToText());
    // Each line-break byte is replaced by a space, so CRLF gives two spaces and LF gives one. No
    // "two" key appears, and the next key line is intact.
    EXPECT_EQ(reread.Read("S", "k"), "one  two three");
    EXPECT_EQ(reread.Read("S", "j"), "after");
    EXPECT_EQ(reread.Read("S", "two"), std::nullopt);
}

TEST(ProfileFile, IntegersAndBooleansAreWrittenAsDecimalAndOneOrZero) {
    ProfileFile f;
    f.WriteInteger("S", "n", -42);
    f.WriteBool("S", "t", true);
    f.WriteBool("S", "f", false);
    // An empty profile gets CRLF. Integers are written in decimal, and booleans as 1 or 0.
    EXPECT_EQ(f.ToText(), "[S]\r\nn=-42\r\nt=1\r\nf=0\r\n");
}

TEST(ProfileFile, Utf16FileIsWrittenBackInUtf16) {
    // The length of 10 is needed because of the NUL bytes.
    ProfileFile f = ProfileFile::FromText(std::string("\xFF\xFE[\0S\0]\0\n\0", 10));
    f.WriteString("S", "ID", "\xC3\xBC");
    // The new key line is written in UTF-16LE after the header and uses the file's LF line end.
    EXPECT_EQ(f.ToText(), std::string("\xFF\xFE[\0S\0]\0\n\0I\0D\0=\0\xFC\0\n\0", 20));
}

// The database's size: 500 sections of nine keys, all read, all rewritten unchanged.
TEST(ProfileFile, DatabaseSizedFileSurvivesAFullReadAndRewrite) {
    // Builds 500 sections of eight numeric keys and one ID key, all CRLF, behind a comment line
    // that belongs to no section.
    std::string text = "; foreign header\r\n";
    for (int i = 0; i < 500; ++i) {
        text += "[Preset" + std::to_string(i) + "]\r\n";
        for (int k = 0; k < 8; ++k) text += "P" + std::to_string(k) + "=" + std::to_string((i + k) % 100) + "\r\n";
        text += "ID=Speaker " + std::to_string(i) + "\r\n";
    }
    ProfileFile f = ProfileFile::FromText(text);
    for (int i = 0; i < 500; ++i) {
        const std::string section = "Preset" + std::to_string(i);
        for (int k = 0; k < 8; ++k) {
            const std::string key = "P" + std::to_string(k);
            // ASSERT stops at the first mismatch instead of flooding the output with thousands of
            // failures.
            ASSERT_EQ(f.ReadInteger(section, key, -1), (i + k) % 100);
            f.WriteInteger(section, key, (i + k) % 100);
        }
        ASSERT_EQ(f.ReadString(section, "ID", ""), "Speaker " + std::to_string(i));
        f.WriteString(section, "ID", "Speaker " + std::to_string(i));
    }
    // Every key was rewritten with its current value, so the output must equal the input byte for
    // byte.
    EXPECT_EQ(f.ToText(), text);
}

TEST(ProfileFile, LoadOfMissingFileIsEmptyAndSaysSo) {
    TempFolder dir;
    // The status is preset to a wrong value so the check proves Load sets it.
    FileReadStatus status = FileReadStatus::Read;
    const ProfileFile f = ProfileFile::Load(dir.File("none.ini"), &status);
    EXPECT_EQ(status, FileReadStatus::Missing);
    EXPECT_EQ(f.ToText(), "");

    status = FileReadStatus::Read;
    // A path that exists but cannot be read as a file must be told apart from a missing one. Both
    // give an empty profile.
    const ProfileFile folder = ProfileFile::Load(dir.Path(), &status);  // a folder is not a readable file
    EXPECT_EQ(status, FileReadStatus::Unreadable);
    EXPECT_EQ(folder.ToText(), "");
}

TEST(ProfileFileSave, WritesTheFileAndLeavesNoTemporaryBehind) {
    TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    // The file's mode is set to something unusual so the check below shows the save keeps it.
    WriteBytes(path, "[Main]\r\nTop=1\r\n; keep\r\n");
    ::chmod(path.c_str(), 0640);

    FileReadStatus status = FileReadStatus::Missing;
    ProfileFile f = ProfileFile::Load(path, &status);
    ASSERT_EQ(status, FileReadStatus::Read);
    f.WriteInteger("Main", "Top", 2);
    ASSERT_TRUE(f.Save(path));

    EXPECT_EQ(ReadBytes(path), "[Main]\r\nTop=2\r\n; keep\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The folder must hold only the one file after the save, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ProfileFileSave, KeepsTheOwnerOfTheFileItReplaces) {
    // Giving a file to another user needs root, so the test cannot set up its case otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save a file that another user owns";
    constexpr uid_t kNobody = 65534;
    TempFolder dir;
    const std::string path = dir.File("shared.ini");
    WriteBytes(path, "[A]\nb=1\n");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ProfileFile f = ProfileFile::Load(path);
    f.WriteString("A", "b", "2");
    ASSERT_TRUE(f.Save(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
}

TEST(ProfileFileSave, CreatesAMissingFile) {
    TempFolder dir;
    ProfileFile f;
    f.WriteString("A", "b", "c");
    ASSERT_TRUE(f.Save(dir.File("new.db")));
    EXPECT_EQ(ReadBytes(dir.File("new.db")), "[A]\r\nb=c\r\n");
}

// A link of our own is read through, and the save replaces the link with the file: the
// file it named is left as it was.
TEST(ProfileFileSave, ReadsThroughOurOwnLinkAndReplacesIt) {
    TempFolder dir;
    WriteBytes(dir.File("real.ini"), "[A]\nb=1\n");
    // The link target is relative, so it resolves inside the same temporary folder.
    std::filesystem::create_symlink("real.ini", dir.File("link.ini"));
    ProfileFile f = ProfileFile::Load(dir.File("link.ini"));
    EXPECT_EQ(f.Read("A", "b"), "1");
    f.WriteString("A", "b", "2");
    ASSERT_TRUE(f.Save(dir.File("link.ini")));
    // After the save the path is a plain file holding the new text, and the file the link pointed
    // to keeps its old text.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadBytes(dir.File("link.ini")), "[A]\nb=2\n");
    EXPECT_EQ(ReadBytes(dir.File("real.ini")), "[A]\nb=1\n");
}

// Each failure must leave what was there untouched and report false.
TEST(ProfileFileSave, FailureLeavesTheOldFileIntact) {
    // One profile with a new value is saved into four paths that cannot take it.
    ProfileFile f;
    f.WriteString("A", "b", "new");

    {  // a read-only file, for every user including root
        TempFolder dir;
        const std::string path = dir.File("ro.ini");
        WriteBytes(path, "[A]\nb=old\n");
        ::chmod(path.c_str(), 0444);
        EXPECT_FALSE(f.Save(path));
        EXPECT_EQ(ReadBytes(path), "[A]\nb=old\n");
        // No temporary file may be left beside the read-only one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
    {  // a folder in place of the file
        TempFolder dir;
        std::filesystem::create_directory(dir.File("sub"));
        EXPECT_FALSE(f.Save(dir.File("sub")));
        EXPECT_TRUE(std::filesystem::is_directory(dir.File("sub")));
    }
    {  // a missing folder
        TempFolder dir;
        EXPECT_FALSE(f.Save(dir.File("missing/x.ini")));
        // The save must not create the missing folder.
        EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    }
    {  // a file where a folder should be
        TempFolder dir;
        WriteBytes(dir.File("plain"), "data");
        EXPECT_FALSE(f.Save(dir.File("plain/x.ini")));
        EXPECT_EQ(ReadBytes(dir.File("plain")), "data");
    }
}

// Root may write anywhere, so as root the save runs in a child that has become "nobody".
// An operator who may write the file but not its folder can still save: in place.
TEST(ProfileFileSave, AReadOnlyFolderIsWrittenInPlace) {
    constexpr uid_t kNobody = 65534;
    TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    // As root, the folder and file are handed to the unprivileged user so that user may write the
    // file, while the 0555 mode below keeps it from writing the folder.
    WriteBytes(path, "[A]\nb=old\n");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);

    ProfileFile f = ProfileFile::Load(path);
    f.WriteString("A", "b", "new");
    // The save runs in a forked child so that only the child changes user. The group is dropped
    // before the user, since a process that is no longer root could not change its group. _exit
    // skips the child's copy of the test framework's teardown.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        ::_exit(f.Save(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.Path().c_str(), 0755);
    // The folder's mode is restored just above, before any ASSERT can return early, so the
    // temporary folder can still be removed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save failed; 2: could not drop privileges";
    EXPECT_EQ(ReadBytes(path), "[A]\nb=new\n");
    // A save in place leaves no second file; with the folder read-only, none could have been
    // created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ProfileFile, SurvivesHugeLinesAndLargeFiles) {
    const std::string longValue(100000, 'v');
    // A line of 100000 "[" characters has no "]" and no "=", so it is neither a header nor a key
    // and must not disturb the key above it.
    ProfileFile f = ProfileFile::FromText("[S]\nk=" + longValue + "\n" + std::string(100000, '[') + "\n");
    EXPECT_EQ(f.Read("S", "k"), longValue);

    std::string big;
    big.reserve(10 * 1024 * 1024 + 64);
    // Adds sections until the text reaches 10 MiB. Section names repeat every 5000 entries, so S1
    // first holds key1 and a later copy holds key5001.
    for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
        big += "[S" + std::to_string(i % 5000) + "]\nkey" + std::to_string(i) + "=" + std::string(40, 'x') + "\n\n";
    ProfileFile large = ProfileFile::FromText(big);
    EXPECT_EQ(large.ToText(), big);
    EXPECT_EQ(large.Read("S1", "key1"), std::string(40, 'x'));
    EXPECT_EQ(large.Read("S1", "key5001"), std::nullopt);  // in the second, unread copy of S1
}

}  // namespace
}  // namespace lecterna
