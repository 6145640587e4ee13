// The report's rules over a fake machine: the 22 lines and their order, the version names,
// the edition lines, the 32-bit-on-64-bit flag and the two errors that stop a report.
#include "FakeMachine.h"
#include "Report.h"

#include <gtest/gtest.h>

namespace dirprobe {
namespace {

using test::FakeMachine;
using Kind = RegistryText::Kind;

// Every folder with a path that tells which folder it is.
FakeMachine MachineWithAllFolders() {
    // These are the twelve folders the report asks for. Each path embeds its number, so a line
    // swapped into the wrong place shows which folder landed there.
    FakeMachine machine;
    for (int csidl : {5, 25, 26, 28, 35, 36, 37, 38, 43, 46, 47, 48})
        machine.folders[csidl] = "C:\\Folder" + std::to_string(csidl);
    return machine;
}

TEST(DirprobeReport, HasTheTwentyTwoLinesInOrder) {
    FakeMachine machine = MachineWithAllFolders();
    // Platform 2 with major 6 names WINVISTA.
    machine.version = {2, 6, 1};
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Alpha"] = {Kind::Text, "C:\\Cuewise\\Alpha"};
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Beta"] = {Kind::Text, "D:\\Beta"};
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Gamma"] = {Kind::Text, "E:\\Gamma Edition"};
    machine.wow64 = Wow64Answer::Yes;

    const ReportOutcome report = CollectReport(machine);

    ASSERT_FALSE(report.error.has_value());
    const std::vector<std::string> expected{
        "[Main]",
        "PLATFORM ID=2",
        "MAJOR VERSION=6",
        "MINOR VERSION=1",
        "OS VERSION=WINVISTA",
        "CSIDL_PERSONAL=C:\\Folder5",
        "CSIDL_APPDATA=C:\\Folder26",
        "CSIDL_LOCAL_APPDATA=C:\\Folder28",
        "CSIDL_COMMON_APPDATA=C:\\Folder35",
        "CSIDL_WINDOWS=C:\\Folder36",
        "CSIDL_SYSTEM=C:\\Folder37",
        "CSIDL_PROGRAM_FILES=C:\\Folder38",
        "CSIDL_PROGRAM_FILES_COMMON=C:\\Folder43",
        "CSIDL_COMMON_DOCUMENTS=C:\\Folder46",
        "CSIDL_COMMON_ADMINTOOLS=C:\\Folder47",
        "CSIDL_ADMINTOOLS=C:\\Folder48",
        "CSIDL_COMMON_DESKTOPDIRECTORY=C:\\Folder25",
        "CSIDL_APPDATA=C:\\Folder26",
        "Cuewise Alpha=C:\\Cuewise\\Alpha",
        "Cuewise Beta=D:\\Beta",
        "Cuewise Gamma=E:\\Gamma Edition",
        "IsWOW64=1",
    };
    EXPECT_EQ(report.lines, expected);
    // The shell is asked for each folder line in turn, CSIDL_APPDATA again for line 18.
    EXPECT_EQ(machine.foldersAsked, (std::vector<int>{5, 26, 28, 35, 36, 37, 38, 43, 46, 47, 48, 25, 26}));
    // The three edition keys are read in order, each for the value "Application Path".
    EXPECT_EQ(machine.registryAsked, (std::vector<std::string>{
                                         "SOFTWARE\\Quorvex\\Cuewise Alpha|Application Path",
                                         "SOFTWARE\\Quorvex\\Cuewise Beta|Application Path",
                                         "SOFTWARE\\Quorvex\\Cuewise Gamma|Application Path",
                                     }));
}

TEST(DirprobeReport, FolderTheSystemCannotReportGivesAnEmptyValue) {
    FakeMachine machine = MachineWithAllFolders();
    machine.folders.erase(47);
    machine.folders.erase(26);

    const ReportOutcome report = CollectReport(machine);

    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(report.lines[6], "CSIDL_APPDATA=");
    EXPECT_EQ(report.lines[14], "CSIDL_COMMON_ADMINTOOLS=");
    EXPECT_EQ(report.lines[17], "CSIDL_APPDATA=");
    EXPECT_EQ(report.lines[15], "CSIDL_ADMINTOOLS=C:\\Folder48");
}

// With no edition keys at all, the three edition lines are empty, and the answer No writes 0.
TEST(DirprobeReport, MachineWithoutEditionsEndsWithEmptyEditionLines) {
    FakeMachine machine = MachineWithAllFolders();  // no registry keys at all
    machine.wow64 = Wow64Answer::No;

    const ReportOutcome report = CollectReport(machine);

    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(std::vector<std::string>(report.lines.end() - 4, report.lines.end()),
              (std::vector<std::string>{"Cuewise Alpha=", "Cuewise Beta=", "Cuewise Gamma=", "IsWOW64=0"}));
}

// A missing value and empty text both give an empty value. Text is written as it came, trailing
// backslash included.
TEST(DirprobeReport, EditionWhoseKeyHasNoApplicationPathGivesAnEmptyValue) {
    FakeMachine machine;
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Alpha"] = {Kind::ValueMissing, {}};
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Beta"] = {Kind::Text, ""};
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Gamma"] = {Kind::Text, "G:\\"};

    const ReportOutcome report = CollectReport(machine);

    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(report.lines[18], "Cuewise Alpha=");
    EXPECT_EQ(report.lines[19], "Cuewise Beta=");
    EXPECT_EQ(report.lines[20], "Cuewise Gamma=G:\\");
}

struct VersionCase {
    VersionRecord version;
    std::string_view name;
};

class DirprobeVersionName : public testing::TestWithParam<VersionCase> {};

TEST_P(DirprobeVersionName, FollowsTheTable) { EXPECT_EQ(OsVersionName(GetParam().version), GetParam().name); }

// For platform 1, only the minor counts: 0 gives WIN95, 10 gives WIN98, 90 gives WINME, and 3 also
// gives WIN98. For platform 2, major 4 gives WINNT whatever the minor, 5.0 gives WIN2000, 5.1 and
// 5.2 give WINXP, and any other major gives WINVISTA. Platforms 0, 3 and 4 give no name.
INSTANTIATE_TEST_SUITE_P(Table, DirprobeVersionName,
                         testing::Values(VersionCase{{1, 4, 0}, "WIN95"}, VersionCase{{1, 4, 10}, "WIN98"},
                                         VersionCase{{1, 4, 90}, "WINME"}, VersionCase{{1, 4, 3}, "WIN98"},
                                         VersionCase{{1, 7, 0}, "WIN95"},  // any major: only the minor counts
                                         VersionCase{{2, 4, 0}, "WINNT"}, VersionCase{{2, 4, 90}, "WINNT"},
                                         VersionCase{{2, 5, 0}, "WIN2000"}, VersionCase{{2, 5, 1}, "WINXP"},
                                         VersionCase{{2, 5, 2}, "WINXP"}, VersionCase{{2, 6, 0}, "WINVISTA"},
                                         VersionCase{{2, 6, 1}, "WINVISTA"}, VersionCase{{2, 10, 0}, "WINVISTA"},
                                         VersionCase{{2, 3, 51}, "WINVISTA"},  // any other major of the NT family
                                         VersionCase{{0, 3, 10}, ""}, VersionCase{{3, 6, 1}, ""},
                                         VersionCase{{4, 6, 1}, ""}));

// Numbers are written as unsigned decimal: the largest 32-bit value appears as 4294967295, not -1.
// Platform 3 has no name, so the OS VERSION line is empty.
TEST(DirprobeReport, VersionLinesAreDecimalAndTheNameFollowsThem) {
    FakeMachine machine;
    machine.version = {3, 4294967295u, 21};

    const ReportOutcome report = CollectReport(machine);

    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(report.lines[1], "PLATFORM ID=3");
    EXPECT_EQ(report.lines[2], "MAJOR VERSION=4294967295");
    EXPECT_EQ(report.lines[3], "MINOR VERSION=21");
    EXPECT_EQ(report.lines[4], "OS VERSION=");
}

struct Wow64Case {
    Wow64Answer answer;
    std::string_view line;
};

class DirprobeWow64Flag : public testing::TestWithParam<Wow64Case> {};

TEST_P(DirprobeWow64Flag, IsOneOnlyForAYes) {
    FakeMachine machine;
    machine.wow64 = GetParam().answer;
    const ReportOutcome report = CollectReport(machine);
    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(report.lines.back(), GetParam().line);
}

// Only Yes writes 1. QueryMissing is not an error and writes 0, the same as No.
INSTANTIATE_TEST_SUITE_P(Answers, DirprobeWow64Flag,
                         testing::Values(Wow64Case{Wow64Answer::Yes, "IsWOW64=1"},
                                         Wow64Case{Wow64Answer::No, "IsWOW64=0"},
                                         Wow64Case{Wow64Answer::QueryMissing, "IsWOW64=0"}));

// CallFailed discards the whole report, even though every folder could be read, and leaves only
// the error text.
TEST(DirprobeReport, FailedWow64QueryIsBadProcessHandleAndNoLines) {
    FakeMachine machine = MachineWithAllFolders();
    machine.wow64 = Wow64Answer::CallFailed;

    const ReportOutcome report = CollectReport(machine);

    ASSERT_TRUE(report.error.has_value());
    EXPECT_EQ(*report.error, "Bad process handle");
    EXPECT_TRUE(report.lines.empty());
}

// A value of another type stops the report at that edition, whichever it is.
class DirprobeNotTextEdition : public testing::TestWithParam<const char*> {};

// Alpha holds readable text, yet a non-text value under any of the three keys stops the whole
// report with no lines.
TEST_P(DirprobeNotTextEdition, IsInvalidDataTypeAndNoLines) {
    FakeMachine machine;
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Alpha"] = {Kind::Text, "C:\\Alpha"};
    machine.registry[GetParam()] = {Kind::NotText, {}};

    const ReportOutcome report = CollectReport(machine);

    ASSERT_TRUE(report.error.has_value());
    EXPECT_EQ(*report.error, "Invalid data type for 'Application Path'");
    EXPECT_TRUE(report.lines.empty());
    // The wow64 query comes after the editions, so a count of 0 shows collection stopped at the
    // failing edition.
    EXPECT_EQ(machine.wow64Asked, 0);  // nothing after the failing edition is read
}

INSTANTIATE_TEST_SUITE_P(Editions, DirprobeNotTextEdition,
                         testing::Values("SOFTWARE\\Quorvex\\Cuewise Alpha", "SOFTWARE\\Quorvex\\Cuewise Beta",
                                         "SOFTWARE\\Quorvex\\Cuewise Gamma"));

TEST(DirprobeReportText, EndsEveryLineWithCarriageReturnLineFeed) {
    // The last line gets a CRLF too, and an empty list gives an empty string.
    EXPECT_EQ(ReportText({"[Main]", "A=", "B=c"}), "[Main]\r\nA=\r\nB=c\r\n");
    EXPECT_EQ(ReportText({}), "");
}

// Path bytes above 0x7F pass through without any conversion of encoding.
TEST(DirprobeReportText, KeepsEightBitPathBytesAsTheyCame) {
    FakeMachine machine;
    machine.folders[5] = "C:\\Users\\J\xF6rg\\Dokumente";  // o-umlaut in Windows-1252
    const std::string text = ReportText(CollectReport(machine).lines);
    EXPECT_NE(text.find("CSIDL_PERSONAL=C:\\Users\\J\xF6rg\\Dokumente\r\n"), std::string::npos);
}

}  // namespace
}  // namespace dirprobe
