// The program's own folder as the report's destination, through the wide-character file
// calls so that a folder name outside the 8-bit code page still works.
#pragma once

#include "ReportFolder.h"

#include <string>

namespace dirprobe {

class WinReportFolder final : public ReportFolder {
public:
    explicit WinReportFolder(std::wstring folder) : FFolder(std::move(folder)) {}

    // The folder of the running program file.
    static WinReportFolder ProgramFolder();

    std::string PathOf(std::string_view name) const override;
    FailureReason WriteNew(std::string_view name, std::string_view bytes) override;
    FailureReason MoveOver(std::string_view from, std::string_view to) override;
    void Remove(std::string_view name) override;

private:
    std::wstring WidePath(std::string_view name) const;

    std::wstring FFolder;  // without a trailing backslash
};

}  // namespace dirprobe
