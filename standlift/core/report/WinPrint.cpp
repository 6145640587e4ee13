// The report layout: page header, column titles, rules, rows and page numbers. Positions are
// in device units. The fixed distances below are given at the reference resolution and
// scaled to the printer's, so the table measures the same in inches on every printer; text
// widths and font heights come from the printer itself. Only the rules' far ends, the
// page-full limit and the page number follow the page size.
#include "report/WinPrint.h"

#include <algorithm>
#include <string>

#include "report/ReportDate.h"
#include "runorder/RunOrderEntry.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

// In units of kReportReferenceResolution.
constexpr std::int32_t kTopLine = 20;
constexpr std::int32_t kLeftMargin = 50;
constexpr std::int32_t kRightMargin = 50;
constexpr std::int32_t kRuleOffset = 4;  // a rule lies this far above the line below it
constexpr std::int32_t kNumberTitleX = 100;
constexpr std::int32_t kIdentifierGap = 50;
constexpr std::int32_t kVerticalRuleOffset = 30;
constexpr std::int32_t kHeightColumnPitch = 150;
constexpr std::int32_t kHeightTextOffset = 100;
constexpr std::int32_t kLinePitchAddition = 8;
constexpr std::int32_t kPenWidth = 1;

const PrintFont kHeaderFont{"Arial", 10, FontWeight::Bold};
const PrintFont kTableFont{"Arial", 10, FontWeight::Regular};
const PrintFont kPageNumberFont{"Times New Roman", 10, FontWeight::Regular};

std::u16string Decimal(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// A printer that reports no resolution is laid out as at the reference one rather than
// with every distance shrunk to nothing.
std::int32_t UsableResolution(std::int32_t dots, const char* axis) {
    if (dots > 0) return dots;
    CoreLog(std::string("printer reports a ") + axis + " resolution of " + std::to_string(dots) +
            " dpi; the report is laid out at " + std::to_string(kReportReferenceResolution) + " dpi");
    return kReportReferenceResolution;
}

// Rounded to the nearest unit; exact at whole multiples of the reference resolution.
std::int32_t Scaled(std::int32_t reference, std::int32_t dots) {
    const std::int64_t product = static_cast<std::int64_t>(reference) * dots;
    return static_cast<std::int32_t>((product + kReportReferenceResolution / 2) / kReportReferenceResolution);
}

}  // namespace

// Until a report selects one, the font to restore after a page number is the table's.
WinPrint::WinPrint(PrintSurface& surface, ReportClock& clock)
    : FSurface(surface),
      FClock(clock),
      FDotsX(UsableResolution(surface.ResolutionX(), "horizontal")),
      FDotsY(UsableResolution(surface.ResolutionY(), "vertical")),
      FFont(kTableFont),
      FPrintY(Down(kTopLine)) {}

std::int32_t WinPrint::Across(std::int32_t reference) const { return Scaled(reference, FDotsX); }
std::int32_t WinPrint::Down(std::int32_t reference) const { return Scaled(reference, FDotsY); }

void WinPrint::SelectFont(const PrintFont& font) {
    FFont = font;
    FSurface.SelectFont(font);
}

std::int32_t WinPrint::PrintLineHeight() {
    return FSurface.CellHeight() + FSurface.ExternalLeading() + Down(kLinePitchAddition);
}

// A rule's width runs across its length: down the page for a horizontal one. Below 150 dpi
// the pen would round to nothing; a rule is at least one unit wide.
void WinPrint::HorizontalRule(std::int32_t y) {
    FSurface.DrawLine(Across(kLeftMargin), y, FSurface.PageWidth() - Across(kRightMargin), y,
                      std::max(Down(kPenWidth), 1));
}

void WinPrint::VerticalRule(std::int32_t x, std::int32_t top, std::int32_t bottom) {
    FSurface.DrawLine(x, top, x, bottom, std::max(Across(kPenWidth), 1));
}

void WinPrint::PrintPageHeader() {
    SelectFont(kHeaderFont);
    // The clock and the locale's names are read for each page: a long report shows the
    // moment each page was begun.
    FSurface.TextOut(Across(kLeftMargin), FPrintY, FormatReportDate(FClock.Now(), FClock.DateNames()));
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += pitch;
    FPrintY += pitch;
    PageFullTest(pitch);
}

void WinPrint::PageFullTest(std::int32_t pitch) {
    if (!FPageHasRow) return;
    if (FPrintY <= FSurface.PageHeight() - 2 * pitch) return;
    PrintPageNumber();
    FSurface.NewPage();
    FPrintY = Down(kTopLine);
    FPageHasRow = false;
    PrintPageTop();
}

void WinPrint::PrintPageNumber() {
    const PrintFont remembered = FFont;
    SelectFont(kPageNumberFont);
    const std::u16string text = Decimal(FPageNumber);
    const std::int32_t pitch = PrintLineHeight();
    // Integer division truncates toward zero, as the centring wants.
    FSurface.TextOut((FSurface.PageWidth() - FSurface.TextWidth(text)) / 2, FSurface.PageHeight() - pitch, text);
    SelectFont(remembered);
    ++FPageNumber;
}

void WinPrint::EndPrintRow() {
    FPageHasRow = true;
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += pitch;
    HorizontalRule(FPrintY - Down(kRuleOffset));
    PageFullTest(pitch);
}

void WinPrint::RulePageRest() {
    const std::int32_t pitch = PrintLineHeight();
    const std::int32_t limit = FSurface.PageHeight() - pitch;
    for (std::int32_t r = FPrintY; r < limit; r += pitch) HorizontalRule(r - Down(kRuleOffset));
}

void WinPrint::PrintPageTop() {
    if (FReport == Report::RunOrder) {
        RunOrderPageTop();
    } else {
        DatabasePageTop();
    }
}

void WinPrint::RunOrderPageTop() {
    PrintPageHeader();
    SelectFont(kTableFont);
    FNumberRight = Across(kNumberTitleX) + FSurface.TextWidth(u"888888");
    FSurface.TextOut(Across(kNumberTitleX), FPrintY, u"Number");
    FSurface.TextOut(FNumberRight + Across(kIdentifierGap), FPrintY, u"ID");
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += 2 * pitch;
    HorizontalRule(FPrintY - Down(kRuleOffset));
    VerticalRule(FNumberRight + Across(kVerticalRuleOffset), FPrintY, FSurface.PageHeight() - pitch);
}

void WinPrint::DatabasePageTop() {
    PrintPageHeader();
    SelectFont(kTableFont);
    FNumberRight = Across(kNumberTitleX) + FSurface.TextWidth(u"Number");
    FSurface.TextOut(Across(kNumberTitleX), FPrintY, u"Number");
    FSurface.TextOut(FNumberRight + Across(kIdentifierGap), FPrintY, u"ID");
    FHeightColumn[0] = FNumberRight + Across(kIdentifierGap) + FSurface.TextWidth(u"ID") +
                       FSurface.TextWidth(u"MMMMMMMMMMMMMMMM") + Across(kIdentifierGap);
    for (std::size_t k = 1; k < FHeightColumn.size(); ++k) {
        FHeightColumn[k] = FHeightColumn[k - 1] + Across(kHeightColumnPitch);
    }
    for (std::size_t k = 0; k < FHeightColumn.size(); ++k) {
        FSurface.TextOut(FHeightColumn[k] + Across(kHeightTextOffset), FPrintY,
                         u"S" + Decimal(static_cast<int>(k) + 1));
    }
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += 2 * pitch;
    HorizontalRule(FPrintY - Down(kRuleOffset));
    const std::int32_t bottom = FSurface.PageHeight() - pitch;
    VerticalRule(FNumberRight + Across(kVerticalRuleOffset), FPrintY, bottom);
    for (const std::int32_t base : FHeightColumn) VerticalRule(base + Across(kVerticalRuleOffset), FPrintY, bottom);
}

void WinPrint::PrintRowNumber(int index) {
    const std::u16string text = Decimal(index + 1);
    FSurface.TextOut(FNumberRight - FSurface.TextWidth(text), FPrintY, text);
}

void WinPrint::PrintRunOrder(const std::vector<std::string>& runOrderList, const PresetTable& presets) {
    FReport = Report::RunOrder;
    FPageNumber = 1;
    FPrintY = Down(kTopLine);
    FPageHasRow = false;
    PrintPageTop();
    for (std::size_t i = 0; i < runOrderList.size(); ++i) {
        SelectFont(kTableFont);
        PrintRowNumber(static_cast<int>(i));
        // Entries that name no preset print as the run order grid shows them.
        FSurface.TextOut(FNumberRight + Across(kIdentifierGap), FPrintY,
                         RunOrderEntryIdentifier(runOrderList[i], presets));
        EndPrintRow();
    }
    RulePageRest();
}

void WinPrint::PrintDatabase(const PresetTable& presets) {
    FReport = Report::Database;
    FPageNumber = 1;
    FPrintY = Down(kTopLine);
    FPageHasRow = false;
    PrintPageTop();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SelectFont(kTableFont);
        PrintRowNumber(static_cast<int>(i));
        FSurface.TextOut(FNumberRight + Across(kIdentifierGap), FPrintY, presets[i].ID);
        for (std::size_t k = 0; k < FHeightColumn.size(); ++k) {
            FSurface.TextOut(FHeightColumn[k] + Across(kHeightTextOffset), FPrintY, Decimal(presets[i].Heights[k]));
        }
        EndPrintRow();
    }
    RulePageRest();
}

}  // namespace lecterna
