// The Print buttons' flow on the real printer: QPrintDialog picks the printer and the
// copies, QPrinter is the page in its own pixels, and a printer error goes to the operator's
// error box. "Print to File (PDF)" is printed at 300 dpi: a PDF has no resolution of its own.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presets/Preset.h"
#include "report/PrintFlow.h"
#include "report/WinPrint.h"

class QPrinter;
class QWidget;

namespace lecterna {

class OperatorPrompt;
class ReportClock;

// The resolution of a PDF job, in dots per inch. A PDF has none of its own; at the layout's
// reference resolution its fixed distances are device units as they stand, so the file shows
// the layout's own numbers. A printer prints at its own resolution, the distances scaled.
inline constexpr int kPdfResolution = kReportReferenceResolution;

// Shows the print dialog for `printer` over `parent`; true when the operator confirmed.
using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;

// The standard print dialog: printer, copies, paper; to a printer or to a PDF file.
bool RunQtPrintDialog(QPrinter& printer, QWidget* parent);

struct ReportPrinterLinks {
    const std::vector<std::string>& RunOrderList;
    const PresetTable& Presets;
    OperatorPrompt& Prompt;  // a printer error goes to its error box
    PrintDialogRunner Dialog = RunQtPrintDialog;
};

class ReportPrinter final : public QObject {
    Q_OBJECT
public:
    explicit ReportPrinter(ReportPrinterLinks links, QObject* parent = nullptr);
    ~ReportPrinter() override;

    // The printer the dialog shows next; it keeps the operator's last choice of printer,
    // file and paper between prints.
    QPrinter& Printer() { return *FPrinter; }
    // Pages of the last job started.
    int LastPageCount() const { return FLastPageCount; }
    // The clock of the date lines; the system's by default.
    void SetClock(ReportClock& clock) { FClock = &clock; }

public slots:
    PrintFlowResult PrintRunOrderReport();
    PrintFlowResult PrintDatabaseReport();

private:
    class Host;

    PrintFlowResult Print(const std::function<void(WinPrint&)>& drawReport);
    void RenewPrinter();

    ReportPrinterLinks FLinks;
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<ReportClock> FSystemClock;
    ReportClock* FClock = nullptr;
    bool FResolutionForced = false;
    int FLastPageCount = 0;
};

}  // namespace lecterna
