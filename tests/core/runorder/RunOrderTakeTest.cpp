// The run order take on a real poll cycle with recording links: the frames sent per stand
// and their order, the Data and Level texts, the speaker panel, the teleprompter text, the
// cases that must do nothing at all, and the take running at the poll step, not the request.
#include "command/ShowCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CycleFakes.h"
#include "link/TeleprompterLink.h"
#include "runorder/RunOrder.h"
#include "shell/MessageTable.h"
#include "stands/PollCycle.h"
#include "stands/Protocol.h"

namespace lecterna {
namespace {

using Frames = std::vector<std::string>;

std::string Height(int number, int target) { return BuildHeightFrame(number, target, kDefaultScaleFactor); }

class RunOrderTakeTest : public ::testing::Test, protected test::RecordedCycle {
protected:
    RunOrderTakeTest() {
        messages.Set(17, "Speaker:");
        cycle.SetStandsDisplayed(8);
        cycle.StartComms(false);
        // Stands that were somewhere else before the take.
        for (int s = 0; s < kStandCount; ++s) {
            Stand(s).TargetHeight = 60 + s;
            Stand(s).LevelText = std::to_string(60 + s);
            Stand(s).DataText = "55";
        }
        presets[12] = Preset(u"Chair", {10, 20, 30, 40, 50, 60, 70, 80});
        presets[0] = Preset(u"Opening", {1, 2, 3, 4, 5, 6, 7, 8});
        presets[499] = Preset(u"Closing", {99, 98, 97, 96, 95, 94, 93, 92});
        state.RunOrderList = {"0", "499", "12", "12"};
        state.RunOrderPosition = 3;
        log.clear();
    }

    static TPreset Preset(std::u16string id, std::array<std::uint8_t, 8> heights) {
        TPreset preset;
        preset.ID = std::move(id);
        preset.Heights = heights;
        return preset;
    }

    // The take as the poll step runs it, through the command surface.
    void Take(TeleprompterLink* link) {
        ShowCommands commands{{cycle, state, database, presets, messages, tap, nullptr}};
        commands.SetTeleprompter(link);
        commands.ExecuteRunOrderTake();
    }
    void Take() { Take(&teleprompter); }

    test::RecordingTeleprompter teleprompter;
    MessageTable messages;
    PresetTable presets{};
    RunOrderState state;
    DatabaseState database;
    DisplayTap tap;
};

TEST_F(RunOrderTakeTest, ThreeStandsGetTheCurrentEntrysHeightsAndTheRestStayAsTheyWere) {
    cycle.SetStandsDisplayed(3);
    Take();

    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 10), Height(2, 20), Height(3, 30)}));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Stand(s).TargetHeight, 10 * (s + 1)) << "stand " << s + 1;
        EXPECT_EQ(Stand(s).LevelText, std::to_string(10 * (s + 1))) << "stand " << s + 1;
        EXPECT_EQ(Stand(s).DataText, std::to_string(10 * (s + 1))) << "stand " << s + 1;
    }
    for (int s = 3; s < kStandCount; ++s) {
        EXPECT_EQ(Stand(s).TargetHeight, 60 + s) << "stand " << s + 1;
        EXPECT_EQ(Stand(s).LevelText, std::to_string(60 + s)) << "stand " << s + 1;
        EXPECT_EQ(Stand(s).DataText, "55") << "stand " << s + 1;
    }
    EXPECT_EQ(display.CurrentSpeaker, "3 : Chair");
    EXPECT_EQ(teleprompter.Sent, (std::vector<std::string>{"Speaker: Chair"}));
    EXPECT_EQ(state.RunOrderPosition, 3);
}

// For each stand the Data text shows first, then the target, then its frame goes out,
// before the next stand is touched.
TEST_F(RunOrderTakeTest, EachStandIsShownAndSentBeforeTheNext) {
    std::vector<std::string> seen;
    display.OnShowActualHeights = [&] {
        std::string row;
        for (int s = 0; s < kStandCount; ++s) row += Stand(s).DataText + (s + 1 < kStandCount ? "," : "");
        seen.push_back(row + " frames=" + std::to_string(port.Frames.size()));
    };
    Take();

    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], "10,55,55,55,55,55,55,55 frames=0");
    EXPECT_EQ(seen[1], "10,20,55,55,55,55,55,55 frames=1");
    EXPECT_EQ(seen[7], "10,20,30,40,50,60,70,80 frames=7");

    // Targets show in stand order, each after its Data text, and the speaker comes last.
    test::CallLog shown;
    for (const std::string& entry : log)
        if (entry.rfind("display:", 0) == 0) shown.push_back(entry);
    ASSERT_EQ(shown.size(), 17u);
    for (int s = 0; s < kStandCount; ++s) {
        EXPECT_EQ(shown[2 * s], "display:heights");
        EXPECT_EQ(shown[2 * s + 1], "display:target " + std::to_string(s));
    }
    EXPECT_EQ(shown[16], "display:speaker 3 : Chair");
    EXPECT_EQ(TakeFrames().size(), 8u);
}

TEST_F(RunOrderTakeTest, TakingTheSameRowTwiceSendsTheSamePresetTwice) {
    state.RunOrderPosition = 2;
    cycle.SetStandsDisplayed(2);
    Take();
    Take();
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 99), Height(2, 98), Height(1, 99), Height(2, 98)}));
    EXPECT_EQ(state.RunOrderPosition, 2);
    EXPECT_EQ(display.CurrentSpeaker, "2 : Closing");
    EXPECT_EQ(teleprompter.Sent, (std::vector<std::string>{"Speaker: Closing", "Speaker: Closing"}));
}

TEST_F(RunOrderTakeTest, TheFirstPresetIsAPresetLikeAnyOther) {
    state.RunOrderPosition = 1;
    cycle.SetStandsDisplayed(1);
    Take();
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 1)}));
    EXPECT_EQ(display.CurrentSpeaker, "1 : Opening");
}

TEST_F(RunOrderTakeTest, TheTeleprompterGetsTheNameAsEightBitText) {
    presets[12].ID = u"Dr Ødegård";
    Take();
    EXPECT_EQ(teleprompter.Sent, (std::vector<std::string>{"Speaker: Dr \xC3\x98"
                                                           "deg\xC3\xA5"
                                                           "rd"}));
    EXPECT_EQ(display.CurrentSpeaker,
              "3 : Dr \xC3\x98"
              "deg\xC3\xA5"
              "rd");
}

TEST_F(RunOrderTakeTest, WithoutTeleprompterLinkTheStandsStillMove) {
    cycle.SetStandsDisplayed(1);
    Take(nullptr);
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 10)}));
    EXPECT_EQ(display.CurrentSpeaker, "3 : Chair");
}

struct NothingCase {
    const char* name;
    std::vector<std::string> entries;
    int position;
};

class RunOrderTakeNothingTest : public RunOrderTakeTest, public ::testing::WithParamInterface<NothingCase> {};

// The request-time check is not repeated by the poll step, so the execution must find
// for itself that there is nothing to take, and then touch nothing.
TEST_P(RunOrderTakeNothingTest, NothingIsShownOrSent) {
    state.RunOrderList = GetParam().entries;
    state.RunOrderPosition = GetParam().position;
    const StandTable before = cycle.Stands();
    Take();
    EXPECT_TRUE(port.Frames.empty());
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_TRUE(teleprompter.Sent.empty());
    EXPECT_EQ(display.CurrentSpeaker, "Previous Speaker");
    for (int s = 0; s < kStandCount; ++s) {
        EXPECT_EQ(cycle.Stands()[s].TargetHeight, before[s].TargetHeight);
        EXPECT_EQ(cycle.Stands()[s].DataText, before[s].DataText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOrderTakeNothingTest,
    ::testing::Values(NothingCase{"EmptyRunOrder", {}, 1}, NothingCase{"NoCurrentEntry", {"12"}, -1},
                      NothingCase{"TitleRow", {"12"}, 0}, NothingCase{"BeyondTheLastEntry", {"12", "12"}, 3},
                      NothingCase{"NotANumber", {"Chair"}, 1}, NothingCase{"PastTheTable", {"500"}, 1},
                      NothingCase{"Negative", {"-3"}, 1}, NothingCase{"EmptyEntry", {""}, 1},
                      NothingCase{"Blank", {" 12"}, 1}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.name); });

// The request only fills PendingCommand; the entry taken is the one current when the poll
// step runs, and the step clears the request.
TEST_F(RunOrderTakeTest, ThePollStepTakesTheEntryCurrentWhenItRuns) {
    takes.RunOrderTake = [this] { Take(); };
    cycle.SetStandsDisplayed(1);
    ASSERT_TRUE(RunOrderTakeAllowed(state));
    cycle.SetPendingCommand(StandCommand::RunOrderTake);
    state.RunOrderPosition = 1;  // the operator moved on before the step
    EXPECT_TRUE(port.Frames.empty());

    cycle.PollStep();
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 1)}));
    EXPECT_EQ(display.CurrentSpeaker, "1 : Opening");
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

}  // namespace
}  // namespace lecterna
