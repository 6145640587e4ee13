// The layout of the two printed reports, the run order and the whole preset database: ruled
// tables with a date line on top of every page and the page number at the foot, placed in
// the printer's own device units. The layout's fixed distances are counted at the reference
// resolution and scaled to the printer's; fonts measure themselves on the printer. Drawing
// only; the print job around it is PrintFlow's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "presets/Preset.h"
#include "report/PrintSurface.h"

namespace lecterna {

class ReportClock;

// Dots per inch at which the layout's fixed distances (margins, gaps, column pitch, rule
// offsets, the line pitch's addition, the pen) are given: at 300 dpi they are device units as
// they stand, at 1200 each is four times as many.
inline constexpr std::int32_t kReportReferenceResolution = 300;

class WinPrint {
public:
    WinPrint(PrintSurface& surface, ReportClock& clock);

    // Each draws the whole report into the open job, every page but the number of the last
    // page, which the print flow adds with PrintPageNumber.
    void PrintRunOrder(const std::vector<std::string>& runOrderList, const PresetTable& presets);
    void PrintDatabase(const PresetTable& presets);

    // Draws PageNumber centred at the foot of the current page, then counts it.
    void PrintPageNumber();

    // The print state of the report being drawn.
    std::int32_t PrintY() const { return FPrintY; }
    std::int32_t PageNumber() const { return FPageNumber; }
    std::int32_t NumberRight() const { return FNumberRight; }
    // Element k - 1 is the base of the database report's height column Sk.
    const std::array<std::int32_t, kPresetHeightCount>& HeightColumn() const { return FHeightColumn; }

private:
    enum class Report : std::uint8_t { RunOrder, Database };

    std::int32_t PrintLineHeight();
    void PrintPageHeader();
    void EndPrintRow();
    void RulePageRest();
    // The page-full test with the pitch just used; breaks the page when it is full.
    void PageFullTest(std::int32_t pitch);
    void PrintPageTop();
    void RunOrderPageTop();
    void DatabasePageTop();
    void PrintRowNumber(int index);
    void SelectFont(const PrintFont& font);
    void HorizontalRule(std::int32_t y);
    void VerticalRule(std::int32_t x, std::int32_t top, std::int32_t bottom);
    // A fixed distance of the layout in the printer's units, across and down the page.
    std::int32_t Across(std::int32_t reference) const;
    std::int32_t Down(std::int32_t reference) const;

    PrintSurface& FSurface;
    ReportClock& FClock;
    // The printer's resolution, read once: it does not change within a job.
    std::int32_t FDotsX;
    std::int32_t FDotsY;
    Report FReport = Report::RunOrder;
    PrintFont FFont;
    // A page holding no row yet is never broken: a page too short for its top would
    // otherwise start page after page, each as full as the last.
    bool FPageHasRow = false;

    std::int32_t FPrintY = 0;  // the top line, once the resolution is known
    std::int32_t FPageNumber = 1;
    std::int32_t FNumberRight = 0;
    std::array<std::int32_t, kPresetHeightCount> FHeightColumn{};
};

}  // namespace lecterna
