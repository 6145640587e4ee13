// The report layout: page header, column titles, rules, rows and page numbers. Every
// position is in device units; only the rules' far ends, the page-full limit and the page
// number follow the page size, so a finer printer prints a narrower table.
#include "report/WinPrint.h"

#include "report/ReportDate.h"
#include "runorder/RunOrderEntry.h"

namespace lecterna {
namespace {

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

}  // namespace

// Until a report selects one, the font to restore after a page number is the table's.
WinPrint::WinPrint(PrintSurface& surface, ReportClock& clock) : FSurface(surface), FClock(clock), FFont(kTableFont) {}

void WinPrint::SelectFont(const PrintFont& font) {
    FFont = font;
    FSurface.SelectFont(font);
}

std::int32_t WinPrint::PrintLineHeight() {
    return FSurface.CellHeight() + FSurface.ExternalLeading() + kLinePitchAddition;
}

void WinPrint::HorizontalRule(std::int32_t y) {
    FSurface.DrawLine(kLeftMargin, y, FSurface.PageWidth() - kRightMargin, y, kPenWidth);
}

void WinPrint::PrintPageHeader() {
    SelectFont(kHeaderFont);
    // The clock and the locale's names are read for each page: a long report shows the
    // moment each page was begun.
    FSurface.TextOut(kLeftMargin, FPrintY, FormatReportDate(FClock.Now(), FClock.DateNames()));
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
    FPrintY = kTopLine;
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
    HorizontalRule(FPrintY - kRuleOffset);
    PageFullTest(pitch);
}

void WinPrint::RulePageRest() {
    const std::int32_t pitch = PrintLineHeight();
    const std::int32_t limit = FSurface.PageHeight() - pitch;
    for (std::int32_t r = FPrintY; r < limit; r += pitch) HorizontalRule(r - kRuleOffset);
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
    FNumberRight = kNumberTitleX + FSurface.TextWidth(u"888888");
    FSurface.TextOut(kNumberTitleX, FPrintY, u"Number");
    FSurface.TextOut(FNumberRight + kIdentifierGap, FPrintY, u"ID");
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += 2 * pitch;
    HorizontalRule(FPrintY - kRuleOffset);
    const std::int32_t x = FNumberRight + kVerticalRuleOffset;
    FSurface.DrawLine(x, FPrintY, x, FSurface.PageHeight() - pitch, kPenWidth);
}

void WinPrint::DatabasePageTop() {
    PrintPageHeader();
    SelectFont(kTableFont);
    FNumberRight = kNumberTitleX + FSurface.TextWidth(u"Number");
    FSurface.TextOut(kNumberTitleX, FPrintY, u"Number");
    FSurface.TextOut(FNumberRight + kIdentifierGap, FPrintY, u"ID");
    FHeightColumn[0] = FNumberRight + kIdentifierGap + FSurface.TextWidth(u"ID") +
                       FSurface.TextWidth(u"MMMMMMMMMMMMMMMM") + kIdentifierGap;
    for (std::size_t k = 1; k < FHeightColumn.size(); ++k) FHeightColumn[k] = FHeightColumn[k - 1] + kHeightColumnPitch;
    for (std::size_t k = 0; k < FHeightColumn.size(); ++k) {
        FSurface.TextOut(FHeightColumn[k] + kHeightTextOffset, FPrintY, u"S" + Decimal(static_cast<int>(k) + 1));
    }
    const std::int32_t pitch = PrintLineHeight();
    FPrintY += 2 * pitch;
    HorizontalRule(FPrintY - kRuleOffset);
    const std::int32_t bottom = FSurface.PageHeight() - pitch;
    FSurface.DrawLine(FNumberRight + kVerticalRuleOffset, FPrintY, FNumberRight + kVerticalRuleOffset, bottom,
                      kPenWidth);
    for (const std::int32_t base : FHeightColumn) {
        FSurface.DrawLine(base + kVerticalRuleOffset, FPrintY, base + kVerticalRuleOffset, bottom, kPenWidth);
    }
}

void WinPrint::PrintRowNumber(int index) {
    const std::u16string text = Decimal(index + 1);
    FSurface.TextOut(FNumberRight - FSurface.TextWidth(text), FPrintY, text);
}

void WinPrint::PrintRunOrder(const std::vector<std::string>& runOrderList, const PresetTable& presets) {
    FReport = Report::RunOrder;
    FPageNumber = 1;
    FPrintY = kTopLine;
    FPageHasRow = false;
    PrintPageTop();
    for (std::size_t i = 0; i < runOrderList.size(); ++i) {
        SelectFont(kTableFont);
        PrintRowNumber(static_cast<int>(i));
        // Entries that name no preset print as the run order grid shows them.
        FSurface.TextOut(FNumberRight + kIdentifierGap, FPrintY, RunOrderEntryIdentifier(runOrderList[i], presets));
        EndPrintRow();
    }
    RulePageRest();
}

void WinPrint::PrintDatabase(const PresetTable& presets) {
    FReport = Report::Database;
    FPageNumber = 1;
    FPrintY = kTopLine;
    FPageHasRow = false;
    PrintPageTop();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SelectFont(kTableFont);
        PrintRowNumber(static_cast<int>(i));
        FSurface.TextOut(FNumberRight + kIdentifierGap, FPrintY, presets[i].ID);
        for (std::size_t k = 0; k < FHeightColumn.size(); ++k) {
            FSurface.TextOut(FHeightColumn[k] + kHeightTextOffset, FPrintY, Decimal(presets[i].Heights[k]));
        }
        EndPrintRow();
    }
    RulePageRest();
}

}  // namespace lecterna
