// The report layout on a surface of fixed metrics: where the first page of each report puts
// its header, titles, rules and rows, how rows are numbered and pages broken and numbered,
// what a page too short for its own top does, and the same page on finer printers.
#include "report/WinPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RecordingPrintSurface.h"
#include "ScriptedPrompt.h"
#include "report/PrintFlow.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace test {

void PrintTo(const DrawnText& t, std::ostream* os) {
    *os << "page " << t.Page << " (" << t.X << ", " << t.Y << ") \"" << std::string(t.Text.begin(), t.Text.end())
        << "\" " << t.Font.Name << (t.Font.Weight == FontWeight::Bold ? " bold" : "");
}
void PrintTo(const DrawnLine& l, std::ostream* os) {
    *os << "page " << l.Page << " (" << l.X1 << ", " << l.Y1 << ")-(" << l.X2 << ", " << l.Y2 << ") pen " << l.PenWidth;
}

}  // namespace test
namespace {

using test::DrawnLine;
using test::DrawnText;
using test::RecordingPrintSurface;
using test::ScriptedPrompt;
using test::ScriptedReportClock;

const PrintFont kBold{"Arial", 10, FontWeight::Bold};
const PrintFont kArial{"Arial", 10, FontWeight::Regular};
const PrintFont kTimes{"Times New Roman", 10, FontWeight::Regular};

// With the recording metrics: bold pitch 60, Arial pitch 50, Times pitch 45. On a page
// 1400 high a page is full once PrintY > 1300, so rows at 240, 290, ... 1290 fit: 22 a page.
constexpr int kRowsPerPage = 22;

// The host of a print flow that always confirms one copy and prints on `surface`.
class SurfaceHost final : public PrintHost {
public:
    explicit SurfaceHost(PrintSurface& surface) : FSurface(surface) {}
    std::optional<int> ShowPrintDialog() override { return 1; }
    PrintSurface* StartJob() override { return &FSurface; }
    bool EndJob() override { return true; }
    std::string JobErrorText() override { return {}; }

private:
    PrintSurface& FSurface;
};

std::vector<std::string> Entries(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(std::to_string(i % kPresetCount));
    return list;
}

PresetTable NamedTable() {
    PresetTable table;
    for (int i = 0; i < kPresetCount; ++i) {
        const std::string name = "Speaker " + std::to_string(i);
        table[i].ID = std::u16string(name.begin(), name.end());
        for (int k = 0; k < kPresetHeightCount; ++k) table[i].Heights[k] = static_cast<std::uint8_t>((i + k) % 100);
    }
    return table;
}

// The whole flow, so that the last page's number is there too.
void PrintRunOrderReport(RecordingPrintSurface& surface, ReportClock& clock, const std::vector<std::string>& list,
                         const PresetTable& table) {
    SurfaceHost host(surface);
    ScriptedPrompt prompt;
    ASSERT_EQ(RunPrintFlow(host, prompt, clock, [&](WinPrint& report) { report.PrintRunOrder(list, table); }),
              PrintFlowResult::Printed);
}

void PrintDatabaseReport(RecordingPrintSurface& surface, ReportClock& clock, const PresetTable& table) {
    SurfaceHost host(surface);
    ScriptedPrompt prompt;
    ASSERT_EQ(RunPrintFlow(host, prompt, clock, [&](WinPrint& report) { report.PrintDatabase(table); }),
              PrintFlowResult::Printed);
}

// Every horizontal rule of a page, by its y; each runs from 50 to 50 short of the right edge.
std::vector<int> HorizontalRuleYs(RecordingPrintSurface& surface, int page) {
    std::vector<int> ys;
    for (const DrawnLine& l : surface.LinesOn(page)) {
        if (l.Y1 != l.Y2) continue;
        EXPECT_EQ(l.X1, 50);
        EXPECT_EQ(l.X2, surface.PageWidth() - 50);
        ys.push_back(l.Y1);
    }
    return ys;
}

std::vector<DrawnText> PageNumbers(const RecordingPrintSurface& surface) {
    std::vector<DrawnText> numbers;
    for (const DrawnText& t : surface.Texts)
        if (t.Font == kTimes) numbers.push_back(t);
    return numbers;
}

TEST(RunOrderReport, FirstPageCoordinates) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PresetTable table = NamedTable();
    PrintRunOrderReport(surface, clock, {"7", "12"}, table);

    const std::vector<DrawnText> texts = surface.TextsOn(0);
    const std::vector<DrawnText> expected = {
        {0, 50, 20, u"Tuesday, March 3, 2020, 09:05 AM", kBold},
        // NumberRight = 100 + width of "888888" = 160; the identifier 50 right of it.
        {0, 100, 140, u"Number", kArial},
        {0, 210, 140, u"ID", kArial},
        {0, 150, 240, u"1", kArial},
        {0, 210, 240, u"Speaker 7", kArial},
        {0, 150, 290, u"2", kArial},
        {0, 210, 290, u"Speaker 12", kArial},
        {0, 495, 1355, u"1", kTimes},
    };
    EXPECT_EQ(texts, expected);

    const std::vector<DrawnLine> lines = surface.LinesOn(0);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], (DrawnLine{0, 50, 236, 950, 236, 1}));    // under the titles
    EXPECT_EQ(lines[1], (DrawnLine{0, 190, 240, 190, 1350, 1}));  // number column, down to the foot line
    EXPECT_EQ(lines[2], (DrawnLine{0, 50, 286, 950, 286, 1}));    // under row 1
    EXPECT_EQ(lines[3], (DrawnLine{0, 50, 336, 950, 336, 1}));    // under row 2
    // The rest of the page ruled down to the page-number line, one Arial pitch apart.
    std::vector<int> rest;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Y1, lines[i].Y2);
        EXPECT_EQ(lines[i].X1, 50);
        EXPECT_EQ(lines[i].X2, 950);
        rest.push_back(lines[i].Y1);
    }
    std::vector<int> expectedRest;
    for (int r = 340; r < 1350; r += 50) expectedRest.push_back(r - 4);
    EXPECT_EQ(rest, expectedRest);
    EXPECT_EQ(surface.Pages, 1);
}

TEST(RunOrderReport, EmptyRunOrderPrintsOnePage) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PrintRunOrderReport(surface, clock, {}, NamedTable());

    EXPECT_EQ(surface.Pages, 1);
    std::vector<std::u16string> texts;
    for (const DrawnText& t : surface.Texts) texts.push_back(t.Text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Tuesday, March 3, 2020, 09:05 AM", u"Number", u"ID", u"1"}));
    // The top rule, the vertical rule, and rules from the first row's place down to the foot.
    std::vector<int> expectedRules{236};
    for (int r = 240; r < 1350; r += 50) expectedRules.push_back(r - 4);
    EXPECT_EQ(HorizontalRuleYs(surface, 0), expectedRules);
    EXPECT_EQ(
        std::count_if(surface.Lines.begin(), surface.Lines.end(), [](const DrawnLine& l) { return l.X1 == l.X2; }), 1);
}

TEST(RunOrderReport, NumbersEndAtNumberRight) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    const PresetTable table = NamedTable();
    SurfaceHost host(surface);
    ScriptedPrompt prompt;
    int numberRight = 0;
    RunPrintFlow(host, prompt, clock, [&](WinPrint& report) {
        report.PrintRunOrder(Entries(120), table);
        numberRight = report.NumberRight();
    });
    ASSERT_EQ(numberRight, 160);
    std::map<std::u16string, int> ends;  // row number -> right end
    for (const DrawnText& t : surface.Texts) {
        if (t.Font != kArial || t.X >= numberRight || t.Text == u"Number") continue;
        ends[t.Text] = t.X + static_cast<int>(t.Text.size()) * test::kArialMetrics.CharWidth;
    }
    ASSERT_EQ(ends.size(), 120u);
    for (const auto& [text, end] : ends) EXPECT_EQ(end, 160) << std::string(text.begin(), text.end());
    // 9 and 10 in particular: different starts, the same end.
    const std::vector<DrawnText> page0 = surface.TextsOn(0);
    const auto at = [&](const std::u16string& text) {
        return std::find_if(page0.begin(), page0.end(), [&](const DrawnText& t) { return t.Text == text; })->X;
    };
    EXPECT_EQ(at(u"9"), 150);
    EXPECT_EQ(at(u"10"), 140);
}

// Run order entries that name no preset print as the run order grid shows them.
TEST(RunOrderReport, EntriesNamingNoPresetPrintAsTheGridShowsThem) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PresetTable table = NamedTable();
    table[0].ID = u"Opening";
    PrintRunOrderReport(surface, clock, {"3", "abc", "500", "-1", " 4", "499"}, table);

    std::vector<std::u16string> identifiers;
    for (const DrawnText& t : surface.TextsOn(0))
        if (t.X == 210 && t.Y >= 240 && t.Font == kArial) identifiers.push_back(t.Text);
    EXPECT_EQ(identifiers,
              (std::vector<std::u16string>{u"Speaker 3", u"Opening", u"", u"", u"Opening", u"Speaker 499"}));
}

struct PageCountCase {
    int entries;
    int pages;
};

class RunOrderPages : public testing::TestWithParam<PageCountCase> {};

// A page takes 22 rows; the test after the last row makes a page for a report whose last
// row fills a page, holding only the header, the titles and the rules.
TEST_P(RunOrderPages, PagesAndFeet) {
    const PageCountCase c = GetParam();
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PrintRunOrderReport(surface, clock, Entries(c.entries), NamedTable());

    EXPECT_EQ(surface.Pages, c.pages);
    const std::vector<DrawnText> feet = PageNumbers(surface);
    ASSERT_EQ(static_cast<int>(feet.size()), c.pages);
    for (int p = 0; p < c.pages; ++p) {
        EXPECT_EQ(feet[p].Page, p);
        EXPECT_EQ(feet[p].Text, std::u16string(u"") + static_cast<char16_t>(u'1' + p));
        // Every page has its own header and titles.
        const std::vector<DrawnText> texts = surface.TextsOn(p);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0].Font, kBold);
        EXPECT_EQ(texts[0].Y, 20);
        EXPECT_EQ(texts[1].Text, u"Number");
    }
    // Every entry printed once, in order.
    std::vector<std::u16string> numbers;
    for (const DrawnText& t : surface.Texts)
        if (t.Font == kArial && t.X < 160 && t.Text != u"Number") numbers.push_back(t.Text);
    ASSERT_EQ(static_cast<int>(numbers.size()), c.entries);
    for (int i = 0; i < c.entries; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(numbers[i], std::u16string(n.begin(), n.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, RunOrderPages,
                         testing::Values(PageCountCase{1, 1}, PageCountCase{kRowsPerPage - 1, 1},
                                         PageCountCase{kRowsPerPage, 2}, PageCountCase{kRowsPerPage + 1, 2},
                                         PageCountCase{2 * kRowsPerPage, 3}));

TEST(RunOrderReport, ExtraPageHoldsOnlyTheTop) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PrintRunOrderReport(surface, clock, Entries(kRowsPerPage), NamedTable());

    ASSERT_EQ(surface.Pages, 2);
    std::vector<std::u16string> texts;
    for (const DrawnText& t : surface.TextsOn(1)) texts.push_back(t.Text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Tuesday, March 3, 2020, 09:05 AM", u"Number", u"ID", u"2"}));
    // The last row of page 1 sat at 240 + 21 × 50 = 1290; its foot number is 1.
    const std::vector<DrawnText> first = surface.TextsOn(0);
    EXPECT_EQ(first[first.size() - 2].Y, 1290);
    EXPECT_EQ(first.back(), (DrawnText{0, 495, 1355, u"1", kTimes}));
}

// The page number is centred, the quotient truncated, one Times pitch above the bottom.
TEST(PageNumber, CentredOneTimesLineAboveTheBottom) {
    struct Case {
        int width, height, page, x, y;
    };
    for (const Case c : {Case{1000, 1400, 1, 495, 1355}, Case{1001, 1400, 1, 496, 1355},
                         Case{1000, 2000, 10, 491, 1955}, Case{4961, 7016, 123, 2467, 6971}}) {
        RecordingPrintSurface surface(c.width, c.height);
        ScriptedReportClock clock;
        WinPrint report(surface, clock);
        while (report.PageNumber() < c.page) report.PrintPageNumber();
        surface.Texts.clear();
        report.PrintPageNumber();
        ASSERT_EQ(surface.Texts.size(), 1u);
        const std::string n = std::to_string(c.page);
        EXPECT_EQ(surface.Texts[0], (DrawnText{0, c.x, c.y, std::u16string(n.begin(), n.end()), kTimes}));
        EXPECT_EQ(report.PageNumber(), c.page + 1);
    }
}

// The page number's font is undone: a row drawn after a page break is in Arial again, and
// the rest of the last page is ruled at the Arial pitch.
TEST(PageNumber, RestoresTheFontInEffect) {
    RecordingPrintSurface surface(1000, 1400);
    ScriptedReportClock clock;
    PrintRunOrderReport(surface, clock, Entries(kRowsPerPage + 1), NamedTable());
    for (const DrawnText& t : surface.Texts) {
        if (t.Y == 20) continue;
        EXPECT_EQ(t.Font, t.Y == 1355 ? kTimes : kArial) << t.Y;
    }
    // Page 2: its one row at 240, ruled under it at 286, then every 50 down to 1336.
    std::vector<int> expected{236, 286};
    for (int r = 290; r < 1350; r += 50) expected.push_back(r - 4);
    EXPECT_EQ(HorizontalRuleYs(surface, 1), expected);
}

TEST(DatabaseReport, FirstPageCoordinates) {
    RecordingPrintSurface surface(2000, 1400);
    ScriptedReportClock clock;
    PresetTable table;  // all empty presets
    table[1].ID = u"Alice";
    table[1].Heights = {10, 20, 30, 40, 50, 60, 70, 255};
    SurfaceHost host(surface);
    ScriptedPrompt prompt;
    std::array<std::int32_t, kPresetHeightCount> columns{};
    RunPrintFlow(host, prompt, clock, [&](WinPrint& report) {
        report.PrintDatabase(table);
        columns = report.HeightColumn();
    });

    // NumberRight = 100 + width of "Number" = 160; S1's base = 160 + 50 + width of "ID" +
    // width of sixteen M + 50 = 440; the others 150 apart.
    EXPECT_EQ(columns, (std::array<std::int32_t, 8>{440, 590, 740, 890, 1040, 1190, 1340, 1490}));
    const std::vector<DrawnText> texts = surface.TextsOn(0);
    std::vector<DrawnText> expected = {
        {0, 50, 20, u"Tuesday, March 3, 2020, 09:05 AM", kBold},
        {0, 100, 140, u"Number", kArial},
        {0, 210, 140, u"ID", kArial},
    };
    for (int k = 0; k < 8; ++k) {
        expected.push_back({0, 540 + 150 * k, 140, u"S" + std::u16string(1, static_cast<char16_t>(u'1' + k)), kArial});
    }
    expected.push_back({0, 150, 240, u"1", kArial});
    expected.push_back({0, 210, 240, u"No Name", kArial});
    for (int k = 0; k < 8; ++k) expected.push_back({0, 540 + 150 * k, 240, u"0", kArial});
    expected.push_back({0, 150, 290, u"2", kArial});
    expected.push_back({0, 210, 290, u"Alice", kArial});
    const char16_t* heights[] = {u"10", u"20", u"30", u"40", u"50", u"60", u"70", u"255"};
    for (int k = 0; k < 8; ++k) expected.push_back({0, 540 + 150 * k, 290, heights[k], kArial});
    ASSERT_GE(texts.size(), expected.size());
    EXPECT_EQ(std::vector<DrawnText>(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);

    const std::vector<DrawnLine> lines = surface.LinesOn(0);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], (DrawnLine{0, 50, 236, 1950, 236, 1}));
    std::vector<DrawnLine> verticals(lines.begin() + 1, lines.begin() + 10);
    std::vector<DrawnLine> expectedVerticals{{0, 190, 240, 190, 1350, 1}};
    for (int k = 0; k < 8; ++k) expectedVerticals.push_back({0, 470 + 150 * k, 240, 470 + 150 * k, 1350, 1});
    EXPECT_EQ(verticals, expectedVerticals);
    EXPECT_EQ(lines[10], (DrawnLine{0, 50, 286, 1950, 286, 1}));
}

// All 500 presets, numbered 1 to 500, 22 to a page: 23 pages, the last with 16 rows.
TEST(DatabaseReport, AllFiveHundredRows) {
    RecordingPrintSurface surface(2000, 1400);
    ScriptedReportClock clock;
    const PresetTable table = NamedTable();
    PrintDatabaseReport(surface, clock, table);

    EXPECT_EQ(surface.Pages, 23);
    std::vector<DrawnText> numbers;
    for (const DrawnText& t : surface.Texts)
        if (t.Font == kArial && t.X < 160 && t.Text != u"Number") numbers.push_back(t);
    ASSERT_EQ(numbers.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(numbers[i].Text, std::u16string(n.begin(), n.end()));
        EXPECT_EQ(numbers[i].Page, i / kRowsPerPage);
        EXPECT_EQ(numbers[i].Y, 240 + 50 * (i % kRowsPerPage));
        EXPECT_EQ(numbers[i].X + static_cast<int>(n.size()) * 10, 160);
    }
    // The heights of a row on a later page land in their columns.
    const std::vector<DrawnText> page22 = surface.TextsOn(22);
    const auto row = std::find_if(page22.begin(), page22.end(), [](const DrawnText& t) { return t.Text == u"500"; });
    ASSERT_NE(row, page22.end());
    EXPECT_EQ(row[1].Text, u"Speaker 499");
    for (int k = 0; k < 8; ++k) {
        const std::string h = std::to_string((499 + k) % 100);
        EXPECT_EQ(row[2 + k], (DrawnText{22, 540 + 150 * k, row->Y, std::u16string(h.begin(), h.end()), kArial}));
    }
    const std::vector<DrawnText> feet = PageNumbers(surface);
    ASSERT_EQ(feet.size(), 23u);
    EXPECT_EQ(feet.back().Text, u"23");
}

// A clock that moves on a minute each time it is read and whose locale changes after the
// first page.
class MovingClock final : public ReportClock {
public:
    ReportTime Now() override {
        ReportTime time{2024, 12, 31, 2, 11, 58 + Reads};
        if (time.Minute >= 60) {
            time.Minute -= 60;
            time.Hour += 1;
        }
        ++Reads;
        return time;
    }
    ReportDateNames DateNames() override {
        ReportDateNames names = ScriptedReportClock::EnglishNames();
        if (NameReads++ > 0) {
            names.LongDayNames[2] = u"mardi";
            names.LongMonthNames[11] = u"décembre";
        }
        return names;
    }
    int Reads = 0;
    int NameReads = 0;
};

TEST(RunOrderReport, EachPageShowsTheMomentItsHeaderWasDrawn) {
    RecordingPrintSurface surface(1000, 1400);
    MovingClock clock;
    PrintRunOrderReport(surface, clock, Entries(2 * kRowsPerPage + 5), NamedTable());

    ASSERT_EQ(surface.Pages, 3);
    EXPECT_EQ(clock.Reads, 3);
    EXPECT_EQ(clock.NameReads, 3);
    EXPECT_EQ(surface.TextsOn(0)[0].Text, u"Tuesday, December 31, 2024, 11:58 AM");
    EXPECT_EQ(surface.TextsOn(1)[0].Text, u"mardi, décembre 31, 2024, 11:59 AM");
    EXPECT_EQ(surface.TextsOn(2)[0].Text, u"mardi, décembre 31, 2024, 12:00 PM");
}

// A page too short for the header, the titles and one row still carries one row a page:
// the report ends with one page per entry and one more, and every entry is printed.
TEST(ShortPage, OneRowAPageAndTheReportEnds) {
    for (const int height : {250, 120, 20, 0}) {
        RecordingPrintSurface surface(1000, height);
        surface.MaxPages = 50;
        ScriptedReportClock clock;
        PrintRunOrderReport(surface, clock, Entries(3), NamedTable());

        EXPECT_EQ(surface.Pages, 4) << height;
        for (int p = 0; p < 4; ++p) {
            const std::vector<DrawnText> texts = surface.TextsOn(p);
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front().Font, kBold);
            EXPECT_EQ(texts.back().Font, kTimes);
            const std::string n = std::to_string(p + 1);
            EXPECT_EQ(texts.back().Text, std::u16string(n.begin(), n.end()));
            const bool hasRow = std::any_of(texts.begin(), texts.end(), [](const DrawnText& t) {
                return t.Font == kArial && t.X == 150 && t.Y == 240;
            });
            EXPECT_EQ(hasRow, p < 3) << "page " << p;
        }
    }
}

TEST(ShortPage, DatabaseEndsToo) {
    RecordingPrintSurface surface(2000, 200);
    surface.MaxPages = 1000;
    ScriptedReportClock clock;
    PrintDatabaseReport(surface, clock, NamedTable());
    EXPECT_EQ(surface.Pages, 501);
}

// A finer printer prints the same page: with the same paper and fonts that measure in
// proportion, every text, rule end and pen at 600 or 1200 dpi is the 300 dpi one times the
// resolution's ratio, across and down separately. The fixed distances counted as device
// units instead made the columns a half or a quarter as wide, and the heights ran together.
struct ResolutionCase {
    int dotsX, dotsY;
};

class ReportAtResolution : public testing::TestWithParam<ResolutionCase> {};

void ExpectScaledCopy(const RecordingPrintSurface& reference, const RecordingPrintSurface& fine, int sx, int sy) {
    EXPECT_EQ(fine.Pages, reference.Pages);
    ASSERT_EQ(fine.Texts.size(), reference.Texts.size());
    for (std::size_t i = 0; i < reference.Texts.size(); ++i) {
        DrawnText expected = reference.Texts[i];
        expected.X *= sx;
        expected.Y *= sy;
        if (expected.Font == kTimes) {
            // The page number's centring halves an odd width the finer printer may not have.
            EXPECT_LE(std::abs(fine.Texts[i].X - expected.X), sx) << "text " << i;
            expected.X = fine.Texts[i].X;
        }
        ASSERT_EQ(fine.Texts[i], expected) << "text " << i;
    }
    ASSERT_EQ(fine.Lines.size(), reference.Lines.size());
    for (std::size_t i = 0; i < reference.Lines.size(); ++i) {
        DrawnLine expected = reference.Lines[i];
        expected.X1 *= sx;
        expected.X2 *= sx;
        expected.Y1 *= sy;
        expected.Y2 *= sy;
        // A rule is as thick as at 300 dpi: a horizontal one measured down, a vertical across.
        expected.PenWidth *= expected.Y1 == expected.Y2 ? sy : sx;
        ASSERT_EQ(fine.Lines[i], expected) << "line " << i;
    }
}

TEST_P(ReportAtResolution, RunOrderIsThe300DpiPageScaled) {
    const ResolutionCase c = GetParam();
    const int sx = c.dotsX / 300, sy = c.dotsY / 300;
    const std::vector<std::string> list = Entries(kRowsPerPage + 5);
    const PresetTable table = NamedTable();
    RecordingPrintSurface reference(1000, 1400);
    RecordingPrintSurface fine(1000 * sx, 1400 * sy, c.dotsX, c.dotsY);
    ScriptedReportClock clock;
    PrintRunOrderReport(reference, clock, list, table);
    PrintRunOrderReport(fine, clock, list, table);
    ASSERT_EQ(reference.Pages, 2);
    ExpectScaledCopy(reference, fine, sx, sy);
}

TEST_P(ReportAtResolution, DatabaseIsThe300DpiPageScaled) {
    const ResolutionCase c = GetParam();
    const int sx = c.dotsX / 300, sy = c.dotsY / 300;
    const PresetTable table = NamedTable();
    RecordingPrintSurface reference(2000, 1400);
    RecordingPrintSurface fine(2000 * sx, 1400 * sy, c.dotsX, c.dotsY);
    ScriptedReportClock clock;
    PrintDatabaseReport(reference, clock, table);
    PrintDatabaseReport(fine, clock, table);
    ASSERT_EQ(reference.Pages, 23);
    ExpectScaledCopy(reference, fine, sx, sy);

    // In particular the height columns: 150 apart at 300 dpi, 600 apart at 1200.
    const std::vector<DrawnText> titles = fine.TextsOn(0);
    for (int k = 1; k < 8; ++k) {
        const auto title = [&](int n) {
            const std::u16string text = u"S" + std::u16string(1, static_cast<char16_t>(u'0' + n));
            return std::find_if(titles.begin(), titles.end(), [&](const DrawnText& t) { return t.Text == text; })->X;
        };
        EXPECT_EQ(title(k + 1) - title(k), 150 * sx);
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, ReportAtResolution,
                         testing::Values(ResolutionCase{600, 600}, ResolutionCase{1200, 1200},
                                         ResolutionCase{1200, 600}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) {
                             return std::to_string(info.param.dotsX) + "x" + std::to_string(info.param.dotsY);
                         });

// At a resolution that is no whole multiple of 300 each fixed distance is rounded to the
// nearest unit: at 360 dpi the margin 50 is 60, the rule offset 4 is 5 (4.8), the pitch's
// addition 8 is 10 (9.6) and the pen 1 stays 1 (1.2). Fonts measure 12 across a letter,
// cells 48 + 2 high (Arial), so the Arial pitch is 60 and the bold one 57 + 4 + 10 = 71.
TEST(ReportAtResolution, OddResolutionRoundsEachDistance) {
    RecordingPrintSurface surface(2400, 1680, 360, 360);
    ScriptedReportClock clock;
    PresetTable table;
    table[0].Heights = {255, 1, 2, 3, 4, 5, 6, 7};
    SurfaceHost host(surface);
    ScriptedPrompt prompt;
    std::array<std::int32_t, kPresetHeightCount> columns{};
    std::int32_t numberRight = 0;
    RunPrintFlow(host, prompt, clock, [&](WinPrint& report) {
        report.PrintDatabase(table);
        columns = report.HeightColumn();
        numberRight = report.NumberRight();
    });

    // NumberRight = 120 + 6 × 12 = 192; S1's base = 192 + 60 + 2 × 12 + 16 × 12 + 60 = 528.
    EXPECT_EQ(numberRight, 192);
    EXPECT_EQ(columns, (std::array<std::int32_t, 8>{528, 708, 888, 1068, 1248, 1428, 1608, 1788}));
    const std::vector<DrawnText> texts = surface.TextsOn(0);
    ASSERT_GE(texts.size(), 14u);
    EXPECT_EQ(texts[0], (DrawnText{0, 60, 24, u"Tuesday, March 3, 2020, 09:05 AM", kBold}));
    // The date line's two bold pitches: 24 + 2 × 71 = 166.
    EXPECT_EQ(texts[1], (DrawnText{0, 120, 166, u"Number", kArial}));
    EXPECT_EQ(texts[2], (DrawnText{0, 252, 166, u"ID", kArial}));
    EXPECT_EQ(texts[3], (DrawnText{0, 648, 166, u"S1", kArial}));
    // The first row two Arial pitches lower: 166 + 120 = 286; its number ends at 192.
    EXPECT_EQ(texts[11], (DrawnText{0, 180, 286, u"1", kArial}));
    EXPECT_EQ(texts[13], (DrawnText{0, 648, 286, u"255", kArial}));
    const std::vector<DrawnLine> lines = surface.LinesOn(0);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], (DrawnLine{0, 60, 281, 2340, 281, 1}));
    EXPECT_EQ(lines[1], (DrawnLine{0, 228, 286, 228, 1620, 1}));
    EXPECT_EQ(lines[2], (DrawnLine{0, 564, 286, 564, 1620, 1}));
    EXPECT_EQ(lines[10], (DrawnLine{0, 60, 341, 2340, 341, 1}));
}

// On a coarse printer the one-unit pen at 300 dpi would round to nothing: rules stay one unit.
TEST(ReportAtResolution, CoarsePrinterKeepsItsRules) {
    RecordingPrintSurface surface(333, 466, 100, 100);
    ScriptedReportClock clock;
    PrintRunOrderReport(surface, clock, Entries(2), NamedTable());
    ASSERT_GE(surface.Lines.size(), 4u);
    for (const DrawnLine& l : surface.Lines) EXPECT_EQ(l.PenWidth, 1);
    EXPECT_EQ(surface.Lines[0].X1, 17);  // the margin 50 at a third: 16.7
}

// A printer that reports no resolution is laid out as at 300 dpi, and the log says so.
TEST(ReportAtResolution, NoResolutionIsLaidOutAtTheReference) {
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    RecordingPrintSurface reference(1000, 1400);
    RecordingPrintSurface broken(1000, 1400, 0, -5);
    ScriptedReportClock clock;
    PrintRunOrderReport(reference, clock, Entries(3), NamedTable());
    PrintRunOrderReport(broken, clock, Entries(3), NamedTable());
    SetCoreLogSink(old);
    EXPECT_EQ(broken.Texts, reference.Texts);
    EXPECT_EQ(broken.Lines, reference.Lines);
    EXPECT_NE(logged.find("horizontal resolution of 0 dpi"), std::string::npos) << logged;
    EXPECT_NE(logged.find("vertical resolution of -5 dpi"), std::string::npos) << logged;
}

}  // namespace
}  // namespace lecterna
