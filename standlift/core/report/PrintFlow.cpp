// The print flow shared by the run order and database reports.
#include "report/PrintFlow.h"

#include "report/WinPrint.h"
#include "shell/OperatorPrompt.h"

namespace lecterna {

PrintFlowResult RunPrintFlow(PrintHost& host, OperatorPrompt& prompt, ReportClock& clock,
                             const std::function<void(WinPrint&)>& drawReport) {
    const std::optional<int> copies = host.ShowPrintDialog();
    if (!copies) return PrintFlowResult::Cancelled;
    if (*copies < 1) return PrintFlowResult::NoCopies;

    PrintSurface* surface = host.StartJob();
    if (surface == nullptr) {
        prompt.ShowError(host.JobErrorText());
        return PrintFlowResult::Failed;
    }
    WinPrint report(*surface, clock);
    try {
        drawReport(report);
        report.PrintPageNumber();
    } catch (...) {
        // The job is ended in any case, so that the printer is not left holding it.
        host.EndJob();
        throw;
    }
    if (!host.EndJob()) {
        prompt.ShowError(host.JobErrorText());
        return PrintFlowResult::Failed;
    }
    return PrintFlowResult::Printed;
}

}  // namespace lecterna
