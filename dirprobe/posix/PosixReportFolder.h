// A folder on a POSIX file system as the report's destination: the program's own folder in
// the Linux twin, a scratch folder in tests.
#pragma once

#include "ReportFolder.h"

#include <string>

namespace dirprobe {

class PosixReportFolder final : public ReportFolder {
public:
    explicit PosixReportFolder(std::string folder) : FFolder(std::move(folder)) {}

    // The folder of the running program file (/proc/self/exe), or "." when it cannot be read.
    static PosixReportFolder ProgramFolder();

    std::string PathOf(std::string_view name) const override;
    FailureReason WriteNew(std::string_view name, std::string_view bytes) override;
    FailureReason MoveOver(std::string_view from, std::string_view to) override;
    void Remove(std::string_view name) override;

private:
    std::string FFolder;
};

}  // namespace dirprobe
