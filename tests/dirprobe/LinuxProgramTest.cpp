// The Linux twin as a program: copied into a folder of its own and started there on the
// offscreen platform, it must write its report beside itself and end by itself with code 0.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

using lecterna::test::ReadBytes;
using lecterna::test::TempFolder;

// Splits on CRLF. Text after the last pair comes back tagged "<unterminated>", so a missing final
// CRLF shows up as a mismatched line rather than vanishing. For example, "a\r\nb" gives {"a",
// "<unterminated>b"}, and empty text gives no lines.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size()) lines.push_back("<unterminated>" + text.substr(start));
    return lines;
}

// Each test runs its own copy of the program from the path in DIRPROBE_PROGRAM, placed in a fresh
// folder, because the report is written beside the executable.
class DirprobeProgram : public testing::Test {
protected:
    void SetUp() override {
        FProgram = FDir.File("dirprobe");
        std::filesystem::copy_file(DIRPROBE_PROGRAM, FProgram);
    }

    // Runs the program with the given environment settings; returns its exit status.
    int Run(const std::string& environment) {
        // "cd /" makes the working directory differ from the program's folder, so a report written
        // to the working directory would be missed. The offscreen platform needs no display, and
        // timeout ends a window that never closes with a nonzero status. CSIDL_PROGRAM_FILES is
        // set but empty. The environment text is pasted unquoted, so values must not contain
        // spaces.
        const std::string command =
            "cd / && env QT_QPA_PLATFORM=offscreen CSIDL_COMMON_APPDATA=" + FDir.File("common") +
            " CSIDL_PROGRAM_FILES= " + environment + " timeout 60 '" + FProgram + "'";
        // The result is a wait status, which is 0 only when the program exits by itself with code
        // 0.
        return std::system(command.c_str());
    }

    TempFolder FDir;
    std::string FProgram;
};

TEST_F(DirprobeProgram, WritesItsReportBesideItselfAndEnds) {
    ASSERT_EQ(Run("CSIDL_APPDATA=/home/probe/.config/"), 0);

    const std::vector<std::string> lines = SplitCrLf(ReadBytes(FDir.File("DataDirectory.ini")));
    ASSERT_EQ(lines.size(), 22u);
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    // Major and minor are read the same way the probe reads them: for example, "6.1.0-18" gives 6,
    // then the dot, then 1.
    std::istringstream release(name.release);
    unsigned major = 0, minor = 0;
    char dot = 0;
    release >> major >> dot >> minor;
    EXPECT_EQ(lines[0], "[Main]");
    EXPECT_EQ(lines[1], "PLATFORM ID=4");
    EXPECT_EQ(lines[2], "MAJOR VERSION=" + std::to_string(major));
    EXPECT_EQ(lines[3], "MINOR VERSION=" + std::to_string(minor));
    EXPECT_EQ(lines[4], "OS VERSION=");
    // The trailing slash passed in CSIDL_APPDATA is stripped in the report.
    EXPECT_EQ(lines[6], "CSIDL_APPDATA=/home/probe/.config");
    EXPECT_EQ(lines[8], "CSIDL_COMMON_APPDATA=" + FDir.File("common"));
    EXPECT_EQ(lines[9], "CSIDL_WINDOWS=");  // no such folder on Linux
    EXPECT_EQ(lines[11], "CSIDL_PROGRAM_FILES=");
    EXPECT_EQ(lines[17], lines[6]);
    EXPECT_EQ(lines[18], "Cuewise Alpha=");
    EXPECT_EQ(lines[19], "Cuewise Beta=");
    EXPECT_EQ(lines[20], "Cuewise Gamma=");
    EXPECT_EQ(lines[21], sizeof(void*) == 8 ? "IsWOW64=0" : "IsWOW64=1");  // a 64-bit kernel here
}

TEST_F(DirprobeProgram, SecondRunReplacesTheReport) {
    ASSERT_EQ(Run("CSIDL_APPDATA=/first/run/with/a/longer/path"), 0);
    ASSERT_EQ(Run("CSIDL_APPDATA=/second"), 0);

    const std::vector<std::string> lines = SplitCrLf(ReadBytes(FDir.File("DataDirectory.ini")));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[6], "CSIDL_APPDATA=/second");
    EXPECT_FALSE(std::filesystem::exists(FDir.File("DataDirectory.ini.new")));
}

}  // namespace
