// The timer's work: the report collected, then written whole, or one error shown.
#include "ProbeRun.h"

#include "Report.h"

namespace dirprobe {

bool WriteDataDirectoryReport(MachineProbe& probe, ReportFolder& folder, ErrorBox& errors) {
    const ReportOutcome report = CollectReport(probe);
    if (report.error) {
        errors.ShowError(*report.error);
        return false;
    }
    if (auto failure = ReplaceFile(folder, kReportFileName, ReportText(report.lines))) {
        errors.ShowError(*failure);
        return false;
    }
    return true;
}

}  // namespace dirprobe
