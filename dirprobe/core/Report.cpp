// The report's lines in their fixed order, the version-name table and the edition keys.
#include "Report.h"

#include <array>
#include <string>
#include <utility>

namespace dirprobe {

namespace {

// Pairs a report key with the CSIDL number handed to MachineProbe::FolderPath; the key is written
// as it stands, so it need not be unique.
struct FolderLine {
    std::string_view key;
    int csidl;
};

// Lines 6 to 18, in the report's fixed order. CSIDL_APPDATA is listed twice (lines 7 and 18):
// the layout is a published file format, so the repeat stays.
constexpr std::array<FolderLine, 13> kFolderLines{{
    {"CSIDL_PERSONAL", 5},
    {"CSIDL_APPDATA", 26},
    {"CSIDL_LOCAL_APPDATA", 28},
    {"CSIDL_COMMON_APPDATA", 35},
    {"CSIDL_WINDOWS", 36},
    {"CSIDL_SYSTEM", 37},
    {"CSIDL_PROGRAM_FILES", 38},
    {"CSIDL_PROGRAM_FILES_COMMON", 43},
    {"CSIDL_COMMON_DOCUMENTS", 46},
    {"CSIDL_COMMON_ADMINTOOLS", 47},
    {"CSIDL_ADMINTOOLS", 48},
    {"CSIDL_COMMON_DESKTOPDIRECTORY", 25},
    {"CSIDL_APPDATA", 26},
}};

// An edition line: the report key, and the key below HKEY_LOCAL_MACHINE whose "Application Path"
// value fills it.
struct EditionLine {
    std::string_view key;
    std::string_view registryKey;
};

constexpr std::array<EditionLine, 3> kEditionLines{{
    {"Cuewise Alpha", "SOFTWARE\\Quorvex\\Cuewise Alpha"},
    {"Cuewise Beta", "SOFTWARE\\Quorvex\\Cuewise Beta"},
    {"Cuewise Gamma", "SOFTWARE\\Quorvex\\Cuewise Gamma"},
}};

constexpr std::string_view kApplicationPath = "Application Path";

// Platform identifiers as the version record carries them; any other value, such as Linux's 4,
// leaves OS VERSION empty.
constexpr std::uint32_t kPlatformWindows9x = 1;
constexpr std::uint32_t kPlatformWindowsNt = 2;

// Builds "key=value" with no quoting or trimming, so Line("PLATFORM ID", "2") gives "PLATFORM
// ID=2".
std::string Line(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

std::string InvalidDataType(std::string_view valueName) {
    return "Invalid data type for '" + std::string(valueName) + "'";
}

}  // namespace

// The 9x family is told apart by minor version alone, the NT family by major and then minor:
// platform 2, major 5, minor 1 gives "WINXP", and major 10 gives "WINVISTA".
std::string_view OsVersionName(const VersionRecord& version) {
    if (version.platformId == kPlatformWindows9x) {
        switch (version.minorVersion) {
        case 0:
            return "WIN95";
        case 90:
            return "WINME";
        default:
            return "WIN98";  // 10 and every minor version not listed
        }
    }
    if (version.platformId == kPlatformWindowsNt) {
        switch (version.majorVersion) {
        case 4:
            return "WINNT";
        case 5:
            return version.minorVersion == 0 ? "WIN2000" : "WINXP";
        default:
            return "WINVISTA";  // 6 and every later (or unknown) major version
        }
    }
    return {};
}

ReportOutcome CollectReport(MachineProbe& probe) {
    ReportOutcome outcome;
    std::vector<std::string> lines;
    // Five version lines, thirteen folders, three editions and the IsWOW64 line make the 22.
    lines.reserve(22);

    const VersionRecord version = probe.Version();
    lines.emplace_back("[Main]");
    lines.push_back(Line("PLATFORM ID", std::to_string(version.platformId)));
    lines.push_back(Line("MAJOR VERSION", std::to_string(version.majorVersion)));
    lines.push_back(Line("MINOR VERSION", std::to_string(version.minorVersion)));
    lines.push_back(Line("OS VERSION", OsVersionName(version)));

    // An empty path from the probe still yields its line, as "KEY=" with nothing after it.
    for (const FolderLine& folder : kFolderLines) lines.push_back(Line(folder.key, probe.FolderPath(folder.csidl)));

    for (const EditionLine& edition : kEditionLines) {
        const RegistryText value = probe.ReadMachineText(edition.registryKey, kApplicationPath);
        // Only a value of another type stops the report; the outcome then holds the error and no
        // lines, because the lines are moved in only at the end.
        if (value.kind == RegistryText::Kind::NotText) {
            outcome.error = InvalidDataType(kApplicationPath);
            return outcome;
        }
        // A missing key or value still writes the edition's line, with an empty value.
        lines.push_back(Line(edition.key, value.kind == RegistryText::Kind::Text ? value.text : std::string()));
    }

    const Wow64Answer wow64 = probe.IsWow64();
    // QueryMissing is not an error here: it falls through to "0", like No.
    if (wow64 == Wow64Answer::CallFailed) {
        outcome.error = std::string(kBadProcessHandle);
        return outcome;
    }
    lines.push_back(Line("IsWOW64", wow64 == Wow64Answer::Yes ? "1" : "0"));

    outcome.lines = std::move(lines);
    return outcome;
}

// Appends CR LF after every line, the last included; an empty vector gives an empty string.
std::string ReportText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace dirprobe
