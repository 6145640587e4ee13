// The layout of the two printed reports, the run order and the whole preset database: ruled
// tables with a date line on top of every page and the page number at the foot, placed in
// the printer's own device units. Drawing only; the print job around it is PrintFlow's.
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

    PrintSurface& FSurface;
    ReportClock& FClock;
    Report FReport = Report::RunOrder;
    PrintFont FFont;
    // A page holding no row yet is never broken: a page too short for its top would
    // otherwise start page after page, each as full as the last.
    bool FPageHasRow = false;

    std::int32_t FPrintY = 20;
    std::int32_t FPageNumber = 1;
    std::int32_t FNumberRight = 0;
    std::array<std::int32_t, kPresetHeightCount> FHeightColumn{};
};

}  // namespace lecterna
