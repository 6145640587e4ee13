// The print flow: a cancelled dialog or zero copies print nothing, a printer that refuses or
// fails the job is reported, and a job is always ended once begun.
#include "report/PrintFlow.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingPrintSurface.h"
#include "ScriptedPrompt.h"
#include "report/WinPrint.h"

namespace lecterna {
namespace {

// A print host that counts each call and is steered by three fields: Copies is what the dialog
// returns (nullopt for a cancel), Refuse makes StartJob give no surface, and FailAtEnd makes
// EndJob report failure.
class FakeHost final : public PrintHost {
public:
    std::optional<int> ShowPrintDialog() override {
        ++Dialogs;
        return Copies;
    }
    PrintSurface* StartJob() override {
        ++Starts;
        return Refuse ? nullptr : &Surface;
    }
    bool EndJob() override {
        ++Ends;
        return !FailAtEnd;
    }
    // The fixed text each failing case expects the flow to pass to the prompt's error list.
    std::string JobErrorText() override { return "Unable to print to Office Laser"; }

    std::optional<int> Copies = 1;
    bool Refuse = false;
    bool FailAtEnd = false;
    int Dialogs = 0, Starts = 0, Ends = 0;
    test::RecordingPrintSurface Surface{1000, 1400};
};

struct FlowCase {
    const char* name;
    std::optional<int> copies;
    bool refuse;
    bool failAtEnd;
    PrintFlowResult result;
    int starts, ends, reportsDrawn;
    bool error;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class PrintFlowCases : public testing::TestWithParam<FlowCase> {};

TEST_P(PrintFlowCases, Outcome) {
    const FlowCase& c = GetParam();
    FakeHost host;
    test::ScriptedPrompt prompt;
    host.Copies = c.copies;
    host.Refuse = c.refuse;
    host.FailAtEnd = c.failAtEnd;
    test::ScriptedReportClock clock;
    int drawn = 0;
    const PresetTable table{};
    const PrintFlowResult result = RunPrintFlow(host, prompt, clock, [&](WinPrint& report) {
        ++drawn;
        report.PrintRunOrder({"1"}, table);
    });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(host.Dialogs, 1);
    // RefusedJob shows the flow skips both the report and EndJob when StartJob gives no surface;
    // ThreeCopiesOneJob shows three copies still give one job and one drawing.
    EXPECT_EQ(host.Starts, c.starts);
    EXPECT_EQ(host.Ends, c.ends);
    EXPECT_EQ(drawn, c.reportsDrawn);
    if (c.error) {
        EXPECT_EQ(prompt.Errors, std::vector<std::string>{"Unable to print to Office Laser"});
    } else {
        EXPECT_TRUE(prompt.Errors.empty());
    }
    // With the report not drawn the surface holds no text, so the flow draws nothing of its own,
    // not even a page number.
    if (c.reportsDrawn == 0) {
        EXPECT_TRUE(host.Surface.Texts.empty());
    }
}

// The name generator makes each case's name its test name, as in
// Flow/PrintFlowCases.Outcome/ZeroCopies.
INSTANTIATE_TEST_SUITE_P(
    Flow, PrintFlowCases,
    testing::Values(FlowCase{"Printed", 1, false, false, PrintFlowResult::Printed, 1, 1, 1, false},
                    FlowCase{"ThreeCopiesOneJob", 3, false, false, PrintFlowResult::Printed, 1, 1, 1, false},
                    FlowCase{"Cancelled", std::nullopt, false, false, PrintFlowResult::Cancelled, 0, 0, 0, false},
                    FlowCase{"ZeroCopies", 0, false, false, PrintFlowResult::NoCopies, 0, 0, 0, false},
                    FlowCase{"RefusedJob", 1, true, false, PrintFlowResult::Failed, 1, 0, 0, true},
                    FlowCase{"FailedJob", 1, false, true, PrintFlowResult::Failed, 1, 1, 1, true}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// The last page's number is the flow's: the report leaves it out.
TEST(PrintFlow, NumbersTheLastPage) {
    FakeHost host;
    test::ScriptedPrompt prompt;
    test::ScriptedReportClock clock;
    const PresetTable table{};
    RunPrintFlow(host, prompt, clock, [&](WinPrint& report) {
        report.PrintRunOrder({}, table);
        // Inside the callback the report has drawn no page number yet; the Times "1" checked after
        // the flow returns was drawn by the flow.
        EXPECT_TRUE(host.Surface.Texts.back().Font.Name != "Times New Roman");
    });
    ASSERT_FALSE(host.Surface.Texts.empty());
    EXPECT_EQ(host.Surface.Texts.back().Text, u"1");
    EXPECT_EQ(host.Surface.Texts.back().Font.Name, "Times New Roman");
}

TEST(PrintFlow, EndsTheJobWhenTheReportFails) {
    FakeHost host;
    test::ScriptedPrompt prompt;
    test::ScriptedReportClock clock;
    // The report's exception comes out of RunPrintFlow as it was thrown, yet EndJob has still run
    // once.
    EXPECT_THROW(RunPrintFlow(host, prompt, clock, [](WinPrint&) { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
    EXPECT_EQ(host.Ends, 1);
}

}  // namespace
}  // namespace lecterna
