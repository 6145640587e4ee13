// The report written into real folders: replaced whole on a second run, and the system's
// reason shown, with nothing left behind, where the file cannot be made. (Tests run as root,
// so a folder without write access would not stop them; a missing folder and a directory in
// the report's place do.)
#include "FakeMachine.h"
#include "PosixReportFolder.h"
#include "ProbeRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dirprobe {
namespace {

using lecterna::test::ReadBytes;
using lecterna::test::TempFolder;

TEST(DirprobePosixFolder, SecondRunReplacesTheReport) {
    TempFolder dir;
    PosixReportFolder folder(dir.Path());
    test::RecordingErrorBox errors;
    test::FakeMachine machine;
    machine.folders[5] = "/home/someone/with/a/rather/long/documents/folder/name";
    ASSERT_TRUE(WriteDataDirectoryReport(machine, folder, errors));
    const std::string first = ReadBytes(dir.File("DataDirectory.ini"));

    machine.folders[5] = "/short";
    machine.version = {2, 5, 2};
    ASSERT_TRUE(WriteDataDirectoryReport(machine, folder, errors));
    const std::string second = ReadBytes(dir.File("DataDirectory.ini"));

    EXPECT_TRUE(errors.shown.empty());
    EXPECT_LT(second.size(), first.size());
    EXPECT_EQ(second.rfind("[Main]\r\n", 0), 0u);
    EXPECT_EQ(second.find("[Main]", 1), std::string::npos);  // nothing appended
    EXPECT_NE(second.find("CSIDL_PERSONAL=/short\r\n"), std::string::npos);
    EXPECT_NE(second.find("OS VERSION=WINXP\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("DataDirectory.ini.new")));
}

TEST(DirprobePosixFolder, MissingFolderShowsTheFileAndTheSystemsReason) {
    TempFolder dir;
    PosixReportFolder folder(dir.File("gone"));
    test::RecordingErrorBox errors;
    test::FakeMachine machine;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    EXPECT_EQ(errors.shown, std::vector<std::string>{"Cannot create file \"" + dir.File("gone") +
                                                     "/DataDirectory.ini\". No such file or directory"});
}

TEST(DirprobePosixFolder, DirectoryInTheReportsPlaceLeavesNoSiblingBehind) {
    TempFolder dir;
    std::filesystem::create_directory(dir.File("DataDirectory.ini"));
    PosixReportFolder folder(dir.Path());
    test::RecordingErrorBox errors;
    test::FakeMachine machine;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0], "Cannot create file \"" + dir.File("DataDirectory.ini") + "\". Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("DataDirectory.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("DataDirectory.ini.new")));
}

TEST(DirprobePosixFolder, ProgramFolderIsTheTestProgramsOwn) {
    const std::string expected = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(PosixReportFolder::ProgramFolder().PathOf("DataDirectory.ini"), expected + "/DataDirectory.ini");
}

}  // namespace
}  // namespace dirprobe
