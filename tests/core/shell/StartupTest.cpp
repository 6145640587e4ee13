// Data folder names, the required-file checks in their order, and the version code table.
#include "shell/DataLocations.h"
#include "shell/StartupChecks.h"
#include "shell/WindowsVersion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lecterna {
namespace {

// Both spellings of the common folder, with and without a trailing slash, must give the same
// names, so a slash is added only when one is missing; the exe folder gets one too. The folder
// names end in a slash but the Database and RunOrder folders do not.
TEST(DataLocations, NamesFollowFromTheTwoFolders) {
    for (const std::string common : {"/var/lib", "/var/lib/"}) {
        const DataLocations d = MakeDataLocations("/opt/lecterna", common);
        EXPECT_EQ(d.ExeFolder, "/opt/lecterna/");
        EXPECT_EQ(d.DataFolder, "/var/lib/Quorvex/Lecterna/");
        EXPECT_EQ(d.DatabaseFolder, "/var/lib/Quorvex/Lecterna/Database");
        EXPECT_EQ(d.RunOrderFolder, "/var/lib/Quorvex/Lecterna/RunOrder");
        EXPECT_EQ(d.SettingsFileName, "/var/lib/Quorvex/Lecterna/standlift.ini");
        EXPECT_EQ(d.MessageFileName, "/var/lib/Quorvex/Lecterna/standlift.msg");
        EXPECT_EQ(d.DefaultDatabaseFileName, "/var/lib/Quorvex/Lecterna/DBase0.db");
    }
    // An empty common folder still gets the separator, so the data folder starts at the root.
    EXPECT_EQ(MakeDataLocations("/opt/lecterna/", "").DataFolder, "/Quorvex/Lecterna/");
}

// The folder is found at run time and ends in '/', so a file name can be appended to it directly.
TEST(DataLocations, CurrentExeFolderHoldsThisTestProgram) {
    const std::string folder = CurrentExeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // This holds only while the test binary is built under the name core_shell_tests.
    EXPECT_TRUE(std::filesystem::exists(folder + "core_shell_tests"));
}

class RequiredFilesTest : public ::testing::Test {
protected:
    // The data folder is created here, so each check below fails only for the file that is
    // missing. The bin path is passed without a trailing slash.
    void SetUp() override {
        std::filesystem::create_directories(dir.File("bin"));
        std::filesystem::create_directories(dir.File("common/Quorvex/Lecterna"));
        locations = MakeDataLocations(dir.File("bin"), dir.File("common"));
    }
    void Put(const std::string& path) { test::WriteBytes(path, "x"); }

    test::TempFolder dir;
    DataLocations locations;
};

// Settings are checked first, then the help file, then the message file. A missing message file is
// reported by the full data folder path, not by its own name.
TEST_F(RequiredFilesTest, ReportsTheFirstMissingFileInOrder) {
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.ini");
    Put(locations.MessageFileName);
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.ini");
    Put(locations.SettingsFileName);
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.chm");
    std::filesystem::remove(locations.MessageFileName);
    Put(locations.ExeFolder + "Standlift.chm");
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: " + locations.DataFolder);
    // The data folder is the common folder plus "/Quorvex/Lecterna/", so the message is identical
    // when built either way.
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: " + dir.File("common") + "/Quorvex/Lecterna/");
    Put(locations.MessageFileName);
    EXPECT_EQ(CheckRequiredFiles(locations), std::nullopt);
}

// FindHelpFile returns the name as it is spelled on disk, not the spelling that was searched for.
TEST_F(RequiredFilesTest, HelpFileNameIsComparedWithoutRegardToCase) {
    Put(locations.SettingsFileName);
    Put(locations.MessageFileName);
    for (const char* name : {"standlift.chm", "STANDLIFT.CHM", "StandLift.Chm"}) {
        Put(locations.ExeFolder + name);
        EXPECT_EQ(CheckRequiredFiles(locations), std::nullopt) << name;
        EXPECT_EQ(FindHelpFile(locations.ExeFolder), locations.ExeFolder + name);
        std::filesystem::remove(locations.ExeFolder + name);
    }
    // The whole name must match, so a longer name that merely starts with the help file name is
    // still reported missing.
    Put(locations.ExeFolder + "standlift.chm.bak");
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.chm");
}

// A folder carrying a required file's name counts as missing, both for the settings file and for
// the help file.
TEST_F(RequiredFilesTest, FoldersDoNotCountAsFiles) {
    std::filesystem::create_directories(locations.SettingsFileName);
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.ini");
    std::filesystem::remove(locations.SettingsFileName);
    Put(locations.SettingsFileName);
    std::filesystem::create_directories(locations.ExeFolder + "Standlift.chm");
    EXPECT_EQ(CheckRequiredFiles(locations), "File Not Found: standlift.chm");
}

// Majors 4 and 5.0 keep their major number as the code. 5.1 and 5.2 give 6. For 6.0 to 6.3,
// workstations give 7 to 10 and servers give 11 to 14. A 6.x above 3 gives 10 for either kind, and
// any other pair, including a negative minor, gives 0.
TEST(WindowsVersion, CodeTable) {
    struct Case {
        int major, minor;
        bool workstation;
        int code;
    };
    const Case cases[] = {
        {4, 0, true, 4},   {4, 90, false, 4}, {5, 0, true, 5},   {5, 0, false, 5},  {5, 1, true, 6},
        {5, 2, false, 6},  {6, 0, true, 7},   {6, 0, false, 11}, {6, 1, true, 8},   {6, 1, false, 12},
        {6, 2, true, 9},   {6, 2, false, 13}, {6, 3, true, 10},  {6, 3, false, 14}, {6, 4, true, 10},
        {6, 9, false, 10}, {10, 0, true, 0},  {3, 51, true, 0},  {0, 0, false, 0},  {6, -1, true, 0},
    };
    // The streamed text names the failing pair and its kind, because the loop alone does not
    // identify the case.
    for (const Case& c : cases)
        EXPECT_EQ(WindowsVersionCode(c.major, c.minor, c.workstation), c.code)
            << c.major << "." << c.minor << (c.workstation ? " workstation" : " server");
}

// With no version record to read, detection ends in 0, the same code the table gives an unknown
// pair.
TEST(WindowsVersion, LinuxHasNoVersionRecordSoTheCodeStaysZero) { EXPECT_EQ(DetectWindowsVersion(), 0); }

}  // namespace
}  // namespace lecterna
