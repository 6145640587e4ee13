// The program file's version block as the about box reads it back: this test program carries
// a block built for version 1.3.0.0 on 2023-11-14 (its build's fixed date).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "about/VersionResource_win.h"

namespace lecterna {
namespace {

TEST(VersionResource, TheRunningProgramsBlockGivesTheAboutBoxItsThreeValues) {
    const VersionStrings version = ProgramVersion();
    EXPECT_EQ(version.FileVersion, "1.3.0.0");
    EXPECT_EQ(version.InternalName, "2023-11-14");
    // The copyright sign survives the resource compiler's code page and the UTF-16 block.
    EXPECT_EQ(version.LegalCopyright, "Copyright \u00A9 2023 Quorvex. All rights reserved.");
}

TEST(VersionResource, AFileWithoutABlockGivesEmptyValues) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring plain = std::wstring(folder) + L"lecterna-no-version.exe";
    std::ofstream(plain.c_str()) << "not a program";
    for (const std::wstring& path : {plain, std::wstring(folder) + L"lecterna-missing.exe"}) {
        const VersionStrings version = ReadVersionStrings(path);
        EXPECT_TRUE(version.FileVersion.empty());
        EXPECT_TRUE(version.InternalName.empty());
        EXPECT_TRUE(version.LegalCopyright.empty());
    }
    DeleteFileW(plain.c_str());
}

}  // namespace
}  // namespace lecterna
