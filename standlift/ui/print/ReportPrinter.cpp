// The print flow over QPrintDialog and QPrinter, and the system clock of the date line.
#include "print/ReportPrinter.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <optional>

#include "print/QtPrintSurface.h"
#include "report/ReportDate.h"
#include "report/WinPrint.h"

namespace lecterna {
namespace {

std::u16string ToU16(const QString& text) { return std::u16string(text.utf16(), text.utf16() + text.size()); }

// Local time and the system locale's names, read each time they are asked for.
class SystemReportClock final : public ReportClock {
public:
    ReportTime Now() override {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        const QTime time = now.time();
        return {date.year(), date.month(), date.day(), date.dayOfWeek() % 7, time.hour(), time.minute()};
    }
    ReportDateNames DateNames() override {
        const QLocale locale = QLocale::system();
        ReportDateNames names;
        // Qt counts Monday as 1 and Sunday as 7; the names start with Sunday.
        for (int day = 1; day <= 7; ++day)
            names.LongDayNames[day % 7] = ToU16(locale.dayName(day, QLocale::LongFormat));
        for (int month = 1; month <= 12; ++month) {
            names.LongMonthNames[month - 1] = ToU16(locale.monthName(month, QLocale::LongFormat));
        }
        return names;
    }
};

}  // namespace

bool RunQtPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    // The reports print whole: no page range, no selection.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

// The platform side of the print flow for one press of a Print button.
class ReportPrinter::Host final : public PrintHost {
public:
    explicit Host(ReportPrinter& owner) : FOwner(owner), FPrinter(*owner.FPrinter) {}

    std::optional<int> ShowPrintDialog() override {
        if (!FOwner.FLinks.Dialog(FPrinter, QApplication::activeWindow())) return std::nullopt;
        return FPrinter.copyCount();
    }

    PrintSurface* StartJob() override {
        if (FPrinter.outputFormat() == QPrinter::PdfFormat) {
            FPrinter.setResolution(kPdfResolution);
            FOwner.FResolutionForced = true;
        }
        if (!FPainter.begin(&FPrinter)) return nullptr;
        FSurface.emplace(FPrinter, FPainter);
        return &*FSurface;
    }

    bool EndJob() override {
        bool ok = !FSurface->Failed();
        FOwner.FLastPageCount = FSurface->Pages();
        if (!FPainter.end()) ok = false;
        if (FPrinter.printerState() == QPrinter::Error) ok = false;
        return ok;
    }

    std::string JobErrorText() override {
        const QString target = FPrinter.outputFileName().isEmpty() ? FPrinter.printerName() : FPrinter.outputFileName();
        return "Unable to print to " + target.toStdString();
    }

private:
    ReportPrinter& FOwner;
    QPrinter& FPrinter;
    QPainter FPainter;
    std::optional<QtPrintSurface> FSurface;
};

ReportPrinter::ReportPrinter(ReportPrinterLinks links, QObject* parent)
    : QObject(parent),
      FLinks(std::move(links)),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FSystemClock(std::make_unique<SystemReportClock>()),
      FClock(FSystemClock.get()) {}

ReportPrinter::~ReportPrinter() = default;

void ReportPrinter::RenewPrinter() {
    // A resolution once set sticks to a QPrinter, even after the dialog switches it from a
    // file to a printer. A fresh one takes a real printer's own resolution again; the
    // operator's printer, file and paper carry over.
    if (!FResolutionForced) return;
    auto next = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (FPrinter->outputFormat() == QPrinter::PdfFormat) {
        next->setOutputFormat(QPrinter::PdfFormat);
        next->setOutputFileName(FPrinter->outputFileName());
    } else {
        next->setPrinterName(FPrinter->printerName());
    }
    next->setPageLayout(FPrinter->pageLayout());
    FPrinter = std::move(next);
    FResolutionForced = false;
}

PrintFlowResult ReportPrinter::Print(const std::function<void(WinPrint&)>& drawReport) {
    RenewPrinter();
    FLastPageCount = 0;
    Host host(*this);
    return RunPrintFlow(host, FLinks.Prompt, *FClock, drawReport);
}

PrintFlowResult ReportPrinter::PrintRunOrderReport() {
    return Print([this](WinPrint& report) { report.PrintRunOrder(FLinks.RunOrderList, FLinks.Presets); });
}

PrintFlowResult ReportPrinter::PrintDatabaseReport() {
    return Print([this](WinPrint& report) { report.PrintDatabase(FLinks.Presets); });
}

}  // namespace lecterna
