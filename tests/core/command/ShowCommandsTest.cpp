// The command surface over a real poll cycle with recording links: each request's outcome
// and what it leaves in the slot and the selections, the slot's rule that an Abort waits
// for nobody but the operator, the one take's effects, and the state a remote reads.
#include "command/ShowCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "CommandRig.h"
#include "shell/MessageTable.h"
#include "stands/Protocol.h"

namespace lecterna {
namespace {

using Frames = std::vector<std::string>;

std::string Height(int number, int target) { return BuildHeightFrame(number, target, kDefaultScaleFactor); }

std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

TPreset Preset(std::u16string id, std::array<std::uint8_t, 8> heights) {
    TPreset preset;
    preset.ID = std::move(id);
    preset.Heights = heights;
    return preset;
}

class ShowCommandsTest : public ::testing::Test, protected test::CommandRig {
protected:
    ShowCommandsTest() : CommandRig(AsciiUpper) {
        messages.Set(17, "Speaker:");
        presets[0] = Preset(u"Opening", {1, 2, 3, 4, 5, 6, 7, 8});
        presets[4] = Preset(u"Chair", {10, 20, 30, 40, 50, 60, 70, 80});
        presets[9] = Preset(u"Keynote", {11, 21, 31, 41, 51, 61, 71, 81});
        runOrder.RunOrderList = {"4", "9", "0"};
        runOrder.RunOrderPosition = 1;
        commands.SetTeleprompter(&teleprompter);
        commands.SetSelectionMirrors([this](int row) { runOrderMirror.push_back(row); },
                                     [this](int row) { databaseMirror.push_back(row); });
        tap.SetChangeListener([this] { ++changes; });
        cycle.SetStandsDisplayed(3);
        cycle.StartComms(false);
        log.clear();
    }

    // One poll step: the slot's command runs, and the frames it wrote are returned.
    Frames Step() {
        port.Frames.clear();
        cycle.PollStep();
        Frames frames;
        for (const std::string& f : port.Frames) {
            bool query = false;
            for (int n = 1; n <= kStandCount; ++n) query = query || f == BuildQueryFrame(n);
            if (!query) frames.push_back(f);
        }
        return frames;
    }
    // Steps until the waiting request has run: a remote's take waits until every stand in
    // use has been queried since the last one.
    void StepUntilCarriedOut() {
        for (int step = 0; step <= kStandCount && cycle.PendingCommand() != StandCommand::None; ++step) Step();
        ASSERT_EQ(cycle.PendingCommand(), StandCommand::None) << "the request never ran";
    }

    test::RecordingTeleprompter teleprompter;
    std::vector<int> runOrderMirror;
    std::vector<int> databaseMirror;
    int changes = 0;
};

// ---- requests -----------------------------------------------------------------------------

TEST_F(ShowCommandsTest, ARunOrderEntryBecomesCurrentIsMirroredAndTakenAtTheNextStep) {
    EXPECT_EQ(commands.TakeRunOrderEntry(2, CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(runOrder.RunOrderPosition, 2);
    EXPECT_EQ(runOrderMirror, std::vector<int>{2});
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::RunOrderTake);
    // Nothing moves before the poll step.
    EXPECT_TRUE(port.Frames.empty());

    EXPECT_EQ(Step(), (Frames{Height(1, 11), Height(2, 21), Height(3, 31)}));
    EXPECT_EQ(display.CurrentSpeaker, "2 : Keynote");
    EXPECT_EQ(teleprompter.Sent, std::vector<std::string>{"Speaker: Keynote"});
    // A run order take shows each height as actual at once.
    EXPECT_EQ(cycle.Stands()[0].DataText, "11");
}

TEST_F(ShowCommandsTest, EntriesOutsideTheRunOrderChangeNothing) {
    for (const int entry : {0, -1, 4, 1000}) {
        EXPECT_EQ(commands.TakeRunOrderEntry(entry, CommandSource::Remote), RequestOutcome::NoSuchEntry) << entry;
    }
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
    EXPECT_TRUE(runOrderMirror.empty());
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(ShowCommandsTest, WithoutAnEntryTheCurrentOneIsTakenAndNoneCurrentIsNoSuchEntry) {
    EXPECT_EQ(commands.TakeRunOrderEntry(std::nullopt, CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_TRUE(runOrderMirror.empty());
    EXPECT_EQ(Step(), (Frames{Height(1, 10), Height(2, 20), Height(3, 30)}));

    runOrder.RunOrderPosition = -1;
    EXPECT_EQ(commands.TakeRunOrderEntry(std::nullopt, CommandSource::Remote), RequestOutcome::NoSuchEntry);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(ShowCommandsTest, NextWalksTheRunOrderAndStopsPastTheLastEntry) {
    const std::vector<std::pair<int, RequestOutcome>> steps = {
        {2, RequestOutcome::Accepted}, {3, RequestOutcome::Accepted}, {3, RequestOutcome::NoSuchEntry}};
    for (const auto& [position, outcome] : steps) {
        EXPECT_EQ(commands.TakeNextEntry(CommandSource::Remote), outcome);
        EXPECT_EQ(runOrder.RunOrderPosition, position);
        StepUntilCarriedOut();
    }
    EXPECT_EQ(display.CurrentSpeaker, "3 : Opening");

    runOrder.RunOrderPosition = -1;
    EXPECT_EQ(commands.TakeNextEntry(CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
}

TEST_F(ShowCommandsTest, APresetByNumberIsSelectedMirroredAndTaken) {
    EXPECT_EQ(commands.TakePreset(10, CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(database.DatabaseRow, 10);
    EXPECT_EQ(databaseMirror, std::vector<int>{10});
    EXPECT_EQ(Step(), (Frames{Height(1, 11), Height(2, 21), Height(3, 31)}));
    EXPECT_EQ(display.CurrentSpeaker, "Keynote");
    // Taken from the remote as from the database window: the teleprompter is told.
    EXPECT_EQ(teleprompter.Sent, std::vector<std::string>{"Speaker: Keynote"});
    // Heights show as actual only when they are reported.
    EXPECT_EQ(cycle.Stands()[0].DataText, "");
}

// Takes from the remote and the teleprompter pour in faster than the rule lets them run:
// what runs is the last one asked for, each take the whole preset, and an Abort asked for
// after them runs at the very next step instead.
TEST_F(ShowCommandsTest, UnderAFloodTheLastTakeAskedForRunsAndAnAbortOvertakesIt) {
    ASSERT_EQ(commands.TakePreset(1, CommandSource::Remote), RequestOutcome::Accepted);
    Step();  // the first runs at once; the next must wait for a round of queries
    const int flood[] = {5, 10, 1, 5, 10};
    for (const int preset : flood) {
        ASSERT_EQ(commands.TakePreset(preset, CommandSource::Remote), RequestOutcome::Accepted);
        ASSERT_EQ(commands.TakePresetNamed("opening", CommandSource::Teleprompter), RequestOutcome::Accepted);
        ASSERT_EQ(commands.TakeRunOrderEntry(2, CommandSource::Remote), RequestOutcome::Accepted);
    }
    ASSERT_EQ(commands.TakePreset(5, CommandSource::Remote), RequestOutcome::Accepted);
    Frames carried;
    for (int step = 0; step < kStandCount && carried.empty(); ++step) carried = Step();
    EXPECT_EQ(carried, (Frames{Height(1, 10), Height(2, 20), Height(3, 30)}));
    EXPECT_EQ(display.CurrentSpeaker, "Chair");

    ASSERT_EQ(commands.TakePreset(10, CommandSource::Remote), RequestOutcome::Accepted);
    ASSERT_EQ(commands.Abort(CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(Step(), (Frames{BuildCommandFrame(1, kAbortLetter, kGroupPayload),
                              BuildCommandFrame(2, kAbortLetter, kGroupPayload),
                              BuildCommandFrame(3, kAbortLetter, kGroupPayload)}));
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(ShowCommandsTest, APresetTheTeleprompterAskedForIsNotAnsweredBack) {
    EXPECT_EQ(commands.TakePresetNamed("chair", CommandSource::Teleprompter), RequestOutcome::Accepted);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTakeFromLink);
    EXPECT_EQ(Step(), (Frames{Height(1, 10), Height(2, 20), Height(3, 30)}));
    EXPECT_EQ(display.CurrentSpeaker, "Chair");
    EXPECT_TRUE(teleprompter.Sent.empty());
}

TEST_F(ShowCommandsTest, NamesMatchWithoutRegardToCaseAndTheFirstMatchWins) {
    presets[20] = Preset(u"CHAIR", {});
    EXPECT_EQ(commands.FindPresetByName(u"cHaIr"), 4);
    EXPECT_EQ(commands.FindPresetByName(u"Nobody"), -1);
    EXPECT_EQ(commands.TakePresetNamed("Nobody", CommandSource::Remote), RequestOutcome::NoSuchPreset);
    EXPECT_EQ(commands.TakePresetNamed("keynote", CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(database.DatabaseRow, 10);
}

TEST_F(ShowCommandsTest, NumbersOutsideTheDatabaseAreNoSuchPreset) {
    for (const int preset : {0, -3, 501, 1 << 30}) {
        EXPECT_EQ(commands.TakePreset(preset, CommandSource::Remote), RequestOutcome::NoSuchPreset) << preset;
    }
    EXPECT_EQ(database.DatabaseRow, 1);
    EXPECT_TRUE(databaseMirror.empty());
}

// ---- the slot's rules ---------------------------------------------------------------------

TEST_F(ShowCommandsTest, AnAbortWaitingIsReplacedByNoRequestFromAnotherProgram) {
    ASSERT_EQ(commands.Abort(CommandSource::Operator), RequestOutcome::Accepted);
    EXPECT_EQ(commands.TakePreset(10, CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(commands.TakePresetNamed("Chair", CommandSource::Teleprompter), RequestOutcome::Refused);
    EXPECT_EQ(commands.TakeRunOrderEntry(3, CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(commands.TakeNextEntry(CommandSource::Remote), RequestOutcome::Refused);
    // A refused request leaves the operator's selections as they were.
    EXPECT_EQ(database.DatabaseRow, 1);
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
    EXPECT_TRUE(databaseMirror.empty());
    EXPECT_TRUE(runOrderMirror.empty());
    // Another Abort is the same Abort.
    EXPECT_EQ(commands.Abort(CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    // The step sends the Abort and nothing else.
    const Frames frames = Step();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), Height(1, 10)), 0);
    EXPECT_EQ(display.CurrentSpeaker, "Previous Speaker");
}

TEST_F(ShowCommandsTest, HomeWaitingIsKeptFromOtherProgramsButTheOperatorsNewestWins) {
    ASSERT_EQ(commands.Home(CommandSource::Operator), RequestOutcome::Accepted);
    EXPECT_EQ(commands.TakePreset(5, CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Home);
    EXPECT_EQ(commands.TakeSelectedPreset(CommandSource::Operator), RequestOutcome::Accepted);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    // And a remote Abort replaces a take that is still waiting.
    EXPECT_EQ(commands.Abort(CommandSource::Remote), RequestOutcome::Accepted);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
}

TEST_F(ShowCommandsTest, WhileThePortIsClosedOtherProgramsAreRefusedAndNothingChanges) {
    cycle.StopComms();
    port.StartSucceeds = false;
    cycle.StartComms(false);
    ASSERT_FALSE(cycle.CommsOpen());
    EXPECT_EQ(commands.TakePreset(10, CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(commands.TakePresetNamed("Chair", CommandSource::Teleprompter), RequestOutcome::Refused);
    EXPECT_EQ(commands.TakeRunOrderEntry(2, CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(commands.Abort(CommandSource::Remote), RequestOutcome::Refused);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    EXPECT_EQ(database.DatabaseRow, 1);
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
}

// ---- state --------------------------------------------------------------------------------

TEST_F(ShowCommandsTest, TheSnapshotShowsWhatTheOperatorSees) {
    runOrder.RunOrderList.push_back("777");  // names no preset
    cycle.Stands()[1].ActualHeight = 42;
    cycle.Stands()[1].Online = true;
    cycle.Stands()[1].TargetHeight = 50;
    commands.TakePreset(5, CommandSource::Operator);
    Step();

    const ShowState state = commands.Snapshot();
    EXPECT_EQ(state.Speaker, "Chair");
    EXPECT_TRUE(state.Online);
    ASSERT_EQ(state.Stands.size(), 3u);
    EXPECT_EQ(state.Stands[1], (StandView{2, 42, 20, true}));
    EXPECT_EQ(state.Stands[0], (StandView{1, 0, 10, false}));
    EXPECT_EQ(state.CurrentEntry, 1);
    EXPECT_EQ(state.Entries,
              (std::vector<RunOrderEntryView>{{1, 5, "Chair"}, {2, 10, "Keynote"}, {3, 1, "Opening"}, {4, 0, ""}}));
    // Only presets with a name: the default "No Name" and an empty one are left out.
    presets[30].ID = u"";
    EXPECT_EQ(commands.Snapshot().Presets, (std::vector<PresetView>{{1, "Opening"}, {5, "Chair"}, {10, "Keynote"}}));

    runOrder.RunOrderPosition = 9;
    EXPECT_EQ(commands.Snapshot().CurrentEntry, 0);
}

TEST_F(ShowCommandsTest, ChangesAreNotifiedAndTheDisplayStillDraws) {
    commands.TakePreset(5, CommandSource::Operator);
    const int before = changes;
    Step();
    EXPECT_GT(changes, before);
    // The main window heard every call through the tap.
    EXPECT_NE(std::find(log.begin(), log.end(), "display:speaker Chair"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "display:target 0"), log.end());

    const int quiet = changes;
    tap.ShowDiagnostic(1, "frame");
    EXPECT_EQ(changes, quiet);
    EXPECT_EQ(display.Panels[1], "frame");
}

}  // namespace
}  // namespace lecterna
