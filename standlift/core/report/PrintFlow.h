// The print flow behind both Print buttons: the print dialog, one job on the chosen printer,
// the report, the last page's number, the end of the job. The platform's dialog and printer
// come in through PrintHost; a failing printer is reported to the operator, never ignored.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lecterna {

class OperatorPrompt;
class PrintSurface;
class ReportClock;
class WinPrint;

class PrintHost {
public:
    virtual ~PrintHost() = default;

    // Shows the print dialog: the number of copies chosen, or nothing when cancelled.
    virtual std::optional<int> ShowPrintDialog() = 0;
    // Starts the job on the chosen printer; null when the printer refuses it. The job is
    // produced once: the print system makes the copies.
    virtual PrintSurface* StartJob() = 0;
    // Ends the job and hands it to the printer; false when the printer reported an error
    // at any point of the job.
    virtual bool EndJob() = 0;
    // What the operator is told when the job could not be started or completed.
    virtual std::string JobErrorText() = 0;
};

enum class PrintFlowResult { Cancelled, NoCopies, Printed, Failed };

// Runs the flow with `drawReport` drawing the report (PrintRunOrder or PrintDatabase).
// Zero copies asks for no paper: like a cancel, it starts no job and prints nothing.
// A printer that refuses or fails the job is reported through `prompt`'s error box.
PrintFlowResult RunPrintFlow(PrintHost& host, OperatorPrompt& prompt, ReportClock& clock,
                             const std::function<void(WinPrint&)>& drawReport);

}  // namespace lecterna
