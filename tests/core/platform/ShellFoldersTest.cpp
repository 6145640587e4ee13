// Special folder table, its environment overrides and the XDG fallbacks.
#include "platform/ShellFolders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace lecterna {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& [name, value] : FSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!FSaved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // A home folder of the test's own, with no XDG variables and no overrides.
    void CleanHome() {
        Set("HOME", home.Path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "CSIDL_COMMON_APPDATA", "CSIDL_APPDATA",
                                 "CSIDL_LOCAL_APPDATA", "CSIDL_PERSONAL"})
            Set(name, std::nullopt);
    }

    test::TempFolder home;

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

TEST_F(EnvironmentTest, DefaultsFollowTheLinuxLayout) {
    CleanHome();
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::CommonAppData), "/var/lib");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::AppData), home.Path() + "/.config");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::LocalAppData), home.Path() + "/.local/share");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::Personal), home.Path() + "/Documents");
    for (const int none : {csidl::Windows, csidl::System, csidl::ProgramFiles, csidl::CommonDocuments, 0, 999, -1})
        EXPECT_EQ(GetWindowsDirectoryPath(none), "") << none;
}

TEST_F(EnvironmentTest, XdgVariablesAreUsedWhenAbsolute) {
    CleanHome();
    Set("XDG_CONFIG_HOME", "/cfg/");
    Set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::AppData), "/cfg");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::LocalAppData), "/data");
    Set("XDG_CONFIG_HOME", "relative/cfg");
    Set("XDG_DATA_HOME", "");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::AppData), home.Path() + "/.config");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::LocalAppData), home.Path() + "/.local/share");
}

TEST_F(EnvironmentTest, DocumentsFolderComesFromUserDirs) {
    CleanHome();
    std::filesystem::create_directories(home.File(".config"));
    test::WriteBytes(home.File(".config/user-dirs.dirs"),
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::Personal), home.Path() + "/Dokumente");

    test::WriteBytes(home.File(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::Personal), "/srv/docs");

    test::WriteBytes(home.File(".config/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::Personal), home.Path() + "/Documents");
}

// The override rule, checked over every number that has a name rather than over a copy of
// the name table: whatever the table holds, its name is the variable that moves the folder.
TEST_F(EnvironmentTest, EveryNamedFolderCanBeOverridden) {
    CleanHome();
    int named = 0;
    for (int number = -1; number <= 255; ++number) {
        const std::string name(CsidlName(number));
        if (name.empty()) continue;
        ++named;
        EXPECT_TRUE(name.starts_with("CSIDL_")) << number;
        Set(name, "/override/" + name + "//");
        EXPECT_EQ(GetWindowsDirectoryPath(number), "/override/" + name) << name;
        Set(name, "");  // set but empty: a folder the system cannot report
        EXPECT_EQ(GetWindowsDirectoryPath(number), "") << name;
    }
    // Every folder the header declares has its name, so each can be moved.
    EXPECT_EQ(named, 12);
    // The folders that have a Linux location; the first is the one docs/administration.md tells
    // operators to move.
    EXPECT_EQ(CsidlName(csidl::CommonAppData), "CSIDL_COMMON_APPDATA");
    EXPECT_EQ(CsidlName(csidl::AppData), "CSIDL_APPDATA");
    EXPECT_EQ(CsidlName(csidl::LocalAppData), "CSIDL_LOCAL_APPDATA");
    EXPECT_EQ(CsidlName(csidl::Personal), "CSIDL_PERSONAL");
    EXPECT_EQ(CsidlName(1234), "");
}

}  // namespace
}  // namespace lecterna
