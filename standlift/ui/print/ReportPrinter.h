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

class QPrinter;
class QWidget;

namespace lecterna {

class OperatorPrompt;
class ReportClock;

// The resolution of a PDF job, in dots per inch. The database report's height columns are
// 150 device units apart and a height starts 100 into its column: at Qt's own 1200, and
// still at 600, a two-digit height (93 units at 600) crosses the next column's rule. At 300
// the widest, "255" (70 units), ends 10 units short of it.
inline constexpr int kPdfResolution = 300;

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
