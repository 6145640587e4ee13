// The Windows platform services: COM device names, the named mutex, shell folders, the hand
// control's registry keys, whole-file reads and atomic saves through Win32 calls, the
// system's version record and the user's upper-casing of names.
#include "link/CuewiseLink.h"
#include "platform/HandControlPort.h"
#include "platform/SerialDeviceName.h"
#include "platform/ShellFolders.h"
#include "platform/SingleInstance.h"
#include "platform/WideText_win.h"
#include "presets/PresetNames.h"
#include "setup/SetupRules.h"
#include "shell/AtomicFile.h"
#include "shell/FileRead.h"
#include "shell/WindowsVersion.h"
#include "text/CodePage.h"
#include "text/TextCodec.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace lecterna {
namespace {

// One port name given to SerialDeviceName and the device path expected back. An empty Device means
// the name is refused.
struct NameCase {
    const char* Port;
    const char* Device;
};

class WindowsDeviceName : public ::testing::TestWithParam<NameCase> {};

// The second argument never appears in any expected result, so the Windows mapping must not build
// the device path from it.
TEST_P(WindowsDeviceName, MapsThePortNameToItsDevicePath) {
    EXPECT_EQ(SerialDeviceName(GetParam().Port, "C:\\ignored"), GetParam().Device);
}

// Accepted names are upper-cased and prefixed with \\.\; for example "com12" becomes "\\.\COM12",
// and a name already in that form passes unchanged. COM0, a bare COM, LPT1, trailing letters after
// the number and the empty string all give "".
INSTANTIATE_TEST_SUITE_P(Names, WindowsDeviceName,
                         ::testing::Values(NameCase{"COM1", "\\\\.\\COM1"}, NameCase{"com12", "\\\\.\\COM12"},
                                           NameCase{"COM255", "\\\\.\\COM255"}, NameCase{"\\\\.\\COM7", "\\\\.\\COM7"},
                                           NameCase{"COM0", ""}, NameCase{"COM", ""}, NameCase{"LPT1", ""},
                                           NameCase{"COM3x", ""}, NameCase{"", ""}));

// Both locks live in this one process, so the second is expected to be refused even though no
// other process holds the name.
TEST(NamedMutex, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    // The process id in the name keeps two runs of this binary from sharing one mutex.
    const std::string name = "Lecterna test mutex " + std::to_string(::GetCurrentProcessId());
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.Held());
    SingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.Held());
    // After Release the name is free again, so the same refused object succeeds on a second
    // Acquire.
    first.Release();
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_TRUE(second.Held());
}

TEST(NamedMutex, AMovedLockStaysHeld) {
    const std::string name = "Lecterna moved mutex " + std::to_string(::GetCurrentProcessId());
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    // The moved-from lock is destroyed at scope end after this, so its destructor must not let the
    // mutex go.
    SingleInstanceLock moved(std::move(first));
    EXPECT_TRUE(moved.Held());
    SingleInstanceLock other;
    EXPECT_FALSE(other.Acquire(name)) << "moving must not release the mutex";
}

TEST(NamedMutex, ABackslashIsNoNamespace) {
    // A name without a backslash passes unchanged. Each backslash becomes an underscore, so a
    // "Global\" prefix is not kept as a kernel namespace.
    EXPECT_EQ(SingleInstanceLock::LockFilePath("Standlift Control"), "Standlift Control");
    EXPECT_EQ(SingleInstanceLock::LockFilePath("Global\\x"), "Global_x");
}

// The version record the prefix reports (wine_run.sh's "winver" step sets the prefix's
// Windows version and names the code the version table gives it in LECTERNA_TEST_WINVER_CODE),
// and the setup dialog's outer size that follows from it.
TEST(WindowsVersionRecord, GivesTheCodeOfTheSystemsVersion) {
    // The variable holds the expected code as decimal text. Without it the test skips rather than
    // guess a code.
    const char* expected = std::getenv("LECTERNA_TEST_WINVER_CODE");
    if (!expected) GTEST_SKIP() << "run through wine_run.sh winver";
    const int code = std::atoi(expected);
    EXPECT_EQ(DetectWindowsVersion(), code);
    const std::optional<PixelSize> outer = SetupOuterSize(DetectWindowsVersion());
    // Codes 7 through 14 give the fixed 270 by 228 outer size. Every other code gives no size.
    if (code >= 7 && code <= 14) {
        ASSERT_TRUE(outer.has_value());
        EXPECT_EQ(outer->Width, 270);
        EXPECT_EQ(outer->Height, 228);
    } else {
        EXPECT_FALSE(outer.has_value());
    }
}

// Names poked in by the teleprompter match a preset without regard to case, by the user's
// rules: beyond ASCII too, which the C++ library's "C" locale under MinGW does not upper-case.
TEST(UserLocale, UpperCasesNamesBeyondAscii) {
    // The user's locale, used so that letters beyond ASCII upper-case too.
    const std::locale user = UserLocaleOrClassic();
    EXPECT_EQ(UpperCaseText(u"zo\u00eb", user), u"ZO\u00cb");
    EXPECT_EQ(UpperCaseText(u"\u00e9l\u00e8ve \u0161\u010d", user), u"\u00c9L\u00c8VE \u0160\u010c");
    // One for one, and a character beyond the 16-bit plane kept as it is.
    EXPECT_EQ(UpperCaseText(u"\u00df\U0001044F", user), u"\u00df\U0001044F");

    // Value-initialised, so only slot 4 has an ID and the others are empty.
    PresetTable presets{};
    presets[4].ID = u"Zo\u00eb";
    // The lambda binds the user's locale, so FindPresetByName compares upper-cased forms of both
    // names.
    const auto upper = [&user](std::u16string_view text) { return UpperCaseText(text, user); };
    EXPECT_EQ(FindPresetByName(presets, u"ZO\u00cb", upper), 4);
    EXPECT_EQ(FindPresetByName(presets, u"zo\u00eb", upper), 4);
    // Upper-casing keeps the diaeresis, so "ZOE" matches nothing, and -1 reports no match.
    EXPECT_EQ(FindPresetByName(presets, u"ZOE", upper), -1);
}

// An empty assignment removes the variable, so the path here comes from the system's own lookup.
// It must name a folder that exists and must not end in a backslash.
TEST(ShellFolders, CommonAppDataIsAnExistingFolderWithoutTrailingSeparator) {
    ::_wputenv(L"CSIDL_COMMON_APPDATA=");  // an empty assignment removes the variable
    const std::string folder = GetWindowsDirectoryPath(csidl::CommonAppData);
    ASSERT_FALSE(folder.empty());
    // Without a trailing separator, a caller can append "\name" without doubling the backslash.
    EXPECT_NE(folder.back(), '\\');
    // The path is converted to UTF-16 because it may hold characters outside the ANSI code page.
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(folder).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(ShellFolders, TheVariableNamedAfterTheConstantWins) {
    ::_wputenv(L"CSIDL_PERSONAL=D:\\Elsewhere\\");
    // The variable's value wins over the system path, and its trailing backslash is dropped just
    // as with the system path.
    EXPECT_EQ(GetWindowsDirectoryPath(csidl::Personal), "D:\\Elsewhere");
    ::_wputenv(L"CSIDL_PERSONAL=");
    // Once the variable is cleared, the override is no longer returned, so an earlier result is
    // not kept.
    EXPECT_NE(GetWindowsDirectoryPath(csidl::Personal), "D:\\Elsewhere");
}

// The hand control's keys live under HKEY_LOCAL_MACHINE; the tests write them in Wine's
// throw-away prefix and skip where the account may not (an ordinary Windows user).
class HandControlRegistry : public ::testing::Test {
protected:
    // Clears any leftover keys, then probes write access by creating key 1. It skips if refused,
    // and otherwise removes the probe key so each test starts with neither key present.
    void SetUp() override {
        RemoveKeys();
        HKEY probe = nullptr;
        const LONG result = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(kHandControlRegistryKeys[1]).c_str(), 0,
                                              nullptr, 0, KEY_WRITE, nullptr, &probe, nullptr);
        // A skip in SetUp skips the test body, but TearDown still runs.
        if (result != ERROR_SUCCESS) GTEST_SKIP() << "this account may not write HKEY_LOCAL_MACHINE";
        ::RegCloseKey(probe);
        RemoveKeys();
    }
    void TearDown() override { RemoveKeys(); }

    // Deletes both literal paths with their subkeys. A path that is absent makes the call fail,
    // and that result is ignored.
    static void RemoveKeys() {
        for (const char* name : {"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_E7A9+00000001A",
                                 "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_E7A9+"})
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, WideFromUtf8(name).c_str());
    }
    // An ASSERT inside this void helper returns only from MakeKey, not from the calling test.
    static void MakeKey(int which, const wchar_t* portName) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(kHandControlRegistryKeys[which]).c_str(), 0,
                                    nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // A null portName creates the key without a PortName value. The REG_SZ size counts the
        // terminating null; for example "COM5" is (4 + 1) * 2 = 10 bytes.
        if (portName)
            ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName),
                             static_cast<DWORD>((std::wcslen(portName) + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
};

TEST_F(HandControlRegistry, NeitherKeyMeansNotFound) {
    const HandControlLocation location = LocateHandControl({});
    EXPECT_FALSE(location.Found);
    EXPECT_FALSE(location.PortName.has_value());
}

// With both keys present, key 0's value is taken, and Device reports that key's path.
TEST_F(HandControlRegistry, TheKeyWithTheSerialNumberComesFirst) {
    MakeKey(0, L"COM5");
    MakeKey(1, L"COM9");
    const HandControlLocation location = LocateHandControl({});
    ASSERT_TRUE(location.Found);
    EXPECT_EQ(location.PortName, "COM5");
    EXPECT_EQ(location.Device, kHandControlRegistryKeys[0]);
}

TEST_F(HandControlRegistry, TheKeyWithoutASerialNumberIsTheFallback) {
    MakeKey(1, L"com14");
    const HandControlLocation location = LocateHandControl({});
    ASSERT_TRUE(location.Found);
    EXPECT_EQ(location.PortName, "com14") << "the value as written: the dialog upper-cases it";
}

TEST_F(HandControlRegistry, AKeyWithoutPortNameIsFoundWithoutAName) {
    // A key without PortName still counts as found. The missing name is reported through Notes
    // instead of PortName.
    MakeKey(0, nullptr);
    const HandControlLocation location = LocateHandControl({});
    EXPECT_TRUE(location.Found);
    EXPECT_FALSE(location.PortName.has_value());
    EXPECT_FALSE(location.Notes.empty());
}

struct CodePageCase {
    const char* Name;
    unsigned Number;
};

class CodePageNames : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageNames, GiveTheWindowsCodePage) { EXPECT_EQ(WindowsCodePageOf(GetParam().Name), GetParam().Number); }

// Names match without regard to case, with a "windows-" prefix, a "CP" prefix or a bare number.
// The two ISO names map to 28605 and 28591, and UTF-8 to 65001. An unknown name, the empty string
// and a bare "CP" give 0.
INSTANTIATE_TEST_SUITE_P(Names, CodePageNames,
                         ::testing::Values(CodePageCase{"WINDOWS-1252", 1252}, CodePageCase{"windows-1250", 1250},
                                           CodePageCase{"CP1251", 1251}, CodePageCase{"1253", 1253},
                                           CodePageCase{"ISO-8859-15", 28605}, CodePageCase{"iso-8859-1", 28591},
                                           CodePageCase{"UTF-8", 65001}, CodePageCase{"IBM850", 850},
                                           CodePageCase{"KOI8-R", 0}, CodePageCase{"ISO-8859-99", 0},
                                           CodePageCase{"", 0}, CodePageCase{"CP", 0}));

TEST(CodePages, TextsConvertThroughTheSystemsTables) {
    EXPECT_EQ(SystemCodePage("ISO-8859-15").ToUtf16("\xA4"), u"\u20AC");
    EXPECT_EQ(SystemCodePage("CP1252").ToUtf16("\x80"), u"\u20AC");
    // The first character is in CP1252, but the arrow is not. It becomes ?, as the message states.
    EXPECT_EQ(SystemCodePage("CP1252").FromUtf8("\xE2\x82\xAC \xE2\x86\x92"), "\x80 ?")
        << "a character the code page lacks becomes ?, not a look-alike";
    // rfind with position 0 is a prefix test: the locale's charset either starts with "CP" or is
    // UTF-8.
    EXPECT_TRUE(SystemCodePage::FromLocale().Charset().rfind("CP", 0) == 0 || SystemCodePage::FromLocale().IsUtf8());
}

TEST(CodePages, TheLegacyCodePageIsReadThroughTheSystemsTables) {
    ::_wputenv(L"LECTERNA_CODEPAGE=CP1250");
    // With LECTERNA_CODEPAGE set to CP1250, byte 0x8A reads as U+0160, and the next line converts
    // it back.
    EXPECT_EQ(LegacyToUtf16("\x8A"), u"\u0160");
    EXPECT_EQ(Utf16ToLegacy(u"\u0160"), "\x8A");
    ::_wputenv(L"LECTERNA_CODEPAGE=");
    // With the variable cleared, Windows-1252 is used. Its unassigned byte 0x81 is kept as U+0081
    // instead of failing.
    EXPECT_EQ(LegacyToUtf16("\x80\x81"), u"\u20AC\u0081") << "Windows-1252, its hole kept as the C1 control";
}

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        // The process id and tick count make the folder name differ between runs and processes.
        Folder = std::filesystem::path(temp) / (L"lecterna-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                                std::to_wstring(::GetTickCount64()));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override {
        // The error_code overloads keep teardown from throwing when the folder is already gone.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder, ignored))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(Folder, ignored);
    }
    std::string File(const std::wstring& name) const { return Utf8FromWide((Folder / name).wstring()); }
    // Counts only top-level entries. The tests use it to show that a save leaves no temporary
    // sibling file.
    std::size_t Entries() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder)) ++count;
        return count;
    }

    std::filesystem::path Folder;
};

TEST_F(WindowsFiles, ReadsTellMissingFromUnreadable) {
    EXPECT_EQ(ReadWholeFile(File(L"none.ini")).Status, FileReadStatus::Missing);
    // A missing parent folder reports Missing too, not Unreadable.
    EXPECT_EQ(ReadWholeFile(File(L"no-folder\\none.ini")).Status, FileReadStatus::Missing);
    // Reading the folder itself reports Unreadable, with NamesFolder telling it apart from a file
    // that could not be opened.
    const FileReadResult folder = ReadWholeFile(Utf8FromWide(Folder.wstring()));
    EXPECT_EQ(folder.Status, FileReadStatus::Unreadable);
    EXPECT_TRUE(folder.NamesFolder());
    EXPECT_FALSE(IsRegularFile(Utf8FromWide(Folder.wstring())));
}

TEST_F(WindowsFiles, AnAtomicSaveReplacesTheWholeFileAndLeavesNoSibling) {
    const std::string path = File(L"Stände.ini");  // a name outside the ANSI code page's ASCII
    // The first save writes 5000 bytes and the second a shorter text. Reading back only the short
    // text shows the replacement leaves no tail of the old file.
    ASSERT_TRUE(WriteFileAtomically(path, std::string(5000, 'x')));
    ASSERT_TRUE(WriteFileAtomically(path, "[Main]\r\nPort=3\r\n"));
    const FileReadResult read = ReadWholeFile(path);
    ASSERT_EQ(read.Status, FileReadStatus::Read);
    EXPECT_EQ(read.Bytes, "[Main]\r\nPort=3\r\n");
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WindowsFiles, AReadOnlyFileIsRefusedAndKept) {
    const std::string path = File(L"DBase0.db");
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    // The save must fail, keep "old" as the content and leave no temporary file behind.
    ASSERT_TRUE(::SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadWholeFile(path).Bytes, "old");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WindowsFiles, ASaveIntoAMissingFolderFailsCleanly) {
    // The folder does not exist, so the save fails, and the count of 0 shows no stray file was
    // created in the test folder.
    EXPECT_FALSE(WriteFileAtomically(File(L"no-folder\\x.ini"), "data"));
    EXPECT_EQ(Entries(), 0u);
}

}  // namespace
}  // namespace lecterna
