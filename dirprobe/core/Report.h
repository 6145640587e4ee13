// The folder probe's report: its 22 lines, built from what a MachineProbe reads, and the
// file text they make. No file is touched here.
#pragma once

#include "MachineProbe.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirprobe {

inline constexpr std::string_view kReportFileName = "DataDirectory.ini";
inline constexpr std::string_view kBadProcessHandle = "Bad process handle";

// The name of line 5 ("WINXP", "WINVISTA", ...); empty for a platform that is neither the
// Windows 9x nor the NT family.
std::string_view OsVersionName(const VersionRecord& version);

// Either the report's lines or the one error that stopped it; never both.
struct ReportOutcome {
    std::vector<std::string> lines;
    std::optional<std::string> error;
};

// Queries the probe in the report's order: version, the folders, the three editions, the
// 32-bit-on-64-bit flag. Stops at the first error, so a failed report has no lines.
ReportOutcome CollectReport(MachineProbe& probe);

// The file's text: every line followed by CR LF, the last one too.
std::string ReportText(const std::vector<std::string>& lines);

}  // namespace dirprobe
