// A print surface of fixed metrics that keeps everything drawn on it, page by page, so that
// report layout tests can check coordinates exactly. Each font has its own sizes, so a pitch
// taken with the wrong font shows as a wrong position. The metrics below are those at 300
// dpi; a surface of another resolution measures its fonts in proportion, as a printer does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/PrintSurface.h"
#include "report/ReportDate.h"

namespace lecterna::test {

struct FontMetrics {
    std::int32_t CharWidth;
    std::int32_t CellHeight;
    std::int32_t ExternalLeading;
};

// Arial regular: pitch 40 + 2 + 8 = 50; Arial bold: 48 + 4 + 8 = 60; Times: 35 + 2 + 8 = 45.
inline constexpr FontMetrics kArialMetrics{10, 40, 2};
inline constexpr FontMetrics kArialBoldMetrics{12, 48, 4};
inline constexpr FontMetrics kTimesMetrics{9, 35, 2};

struct DrawnText {
    int Page;
    std::int32_t X, Y;
    std::u16string Text;
    PrintFont Font;

    friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

struct DrawnLine {
    int Page;
    std::int32_t X1, Y1, X2, Y2;
    std::int32_t PenWidth;

    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

class RecordingPrintSurface final : public PrintSurface {
public:
    RecordingPrintSurface(std::int32_t width, std::int32_t height, std::int32_t dotsX = 300, std::int32_t dotsY = 300)
        : FWidth(width), FHeight(height), FDotsX(dotsX), FDotsY(dotsY) {}

    std::int32_t PageWidth() override { return FWidth; }
    std::int32_t PageHeight() override { return FHeight; }
    std::int32_t ResolutionX() override { return FDotsX; }
    std::int32_t ResolutionY() override { return FDotsY; }
    void SelectFont(const PrintFont& font) override {
        Metrics(font);  // refuses a font the report should not use
        FFont = font;
        FFontSelected = true;
    }
    // The metrics of the current font at this surface's resolution; a surface that reports
    // no usable resolution still measures its fonts as at 300 dpi.
    FontMetrics CurrentMetrics() {
        const FontMetrics& m = Current();
        const std::int32_t dotsX = FDotsX > 0 ? FDotsX : 300;
        const std::int32_t dotsY = FDotsY > 0 ? FDotsY : 300;
        const auto across = [&](std::int32_t v) { return v * dotsX / 300; };
        const auto down = [&](std::int32_t v) { return v * dotsY / 300; };
        return {across(m.CharWidth), down(m.CellHeight), down(m.ExternalLeading)};
    }
    std::int32_t TextWidth(std::u16string_view text) override {
        return static_cast<std::int32_t>(text.size()) * CurrentMetrics().CharWidth;
    }
    std::int32_t CellHeight() override { return CurrentMetrics().CellHeight; }
    std::int32_t ExternalLeading() override { return CurrentMetrics().ExternalLeading; }
    void TextOut(std::int32_t x, std::int32_t y, std::u16string_view text) override {
        Current();
        if (Keep) Texts.push_back({Pages - 1, x, y, std::u16string(text), FFont});
    }
    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t penWidth) override {
        if (Keep) Lines.push_back({Pages - 1, x1, y1, x2, y2, penWidth});
    }
    void NewPage() override {
        ++Pages;
        if (Pages > MaxPages) throw std::runtime_error("the report does not end");
    }

    static FontMetrics Metrics(const PrintFont& font) {
        if (font.Points != 10) throw std::invalid_argument("unexpected font size");
        if (font.Name == "Arial") return font.Weight == FontWeight::Bold ? kArialBoldMetrics : kArialMetrics;
        if (font.Name == "Times New Roman" && font.Weight == FontWeight::Regular) return kTimesMetrics;
        throw std::invalid_argument("unexpected font " + font.Name);
    }

    // Texts of one page, in drawing order.
    std::vector<DrawnText> TextsOn(int page) const {
        std::vector<DrawnText> found;
        for (const DrawnText& t : Texts)
            if (t.Page == page) found.push_back(t);
        return found;
    }
    std::vector<DrawnLine> LinesOn(int page) const {
        std::vector<DrawnLine> found;
        for (const DrawnLine& l : Lines)
            if (l.Page == page) found.push_back(l);
        return found;
    }

    int Pages = 1;
    int MaxPages = 10000;  // a layout that never ends fails instead of hanging
    bool Keep = true;      // off for benchmarks, which only want the layout's cost
    std::vector<DrawnText> Texts;
    std::vector<DrawnLine> Lines;

private:
    const FontMetrics& Current() {
        if (!FFontSelected) throw std::logic_error("text measured or drawn before a font was selected");
        FCurrent = Metrics(FFont);
        return FCurrent;
    }

    std::int32_t FWidth;
    std::int32_t FHeight;
    std::int32_t FDotsX;
    std::int32_t FDotsY;
    PrintFont FFont;
    bool FFontSelected = false;
    FontMetrics FCurrent{};
};

// A clock that gives the times it is told, one per call, repeating the last, and the
// names it holds at the moment it is asked.
class ScriptedReportClock final : public ReportClock {
public:
    ReportTime Now() override {
        ++NowCalls;
        if (Times.empty()) return {};
        const ReportTime time = Times.front();
        if (Times.size() > 1) Times.erase(Times.begin());
        return time;
    }
    ReportDateNames DateNames() override {
        ++NameCalls;
        return Names;
    }

    static ReportDateNames EnglishNames() {
        return {{u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
                {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
                 u"October", u"November", u"December"}};
    }

    std::vector<ReportTime> Times{{2020, 3, 3, 2, 9, 5}};
    ReportDateNames Names = EnglishNames();
    int NowCalls = 0;
    int NameCalls = 0;
};

}  // namespace lecterna::test
