// The database take run by a real poll cycle and the command surface over recording links, and the database
// window's edits without the window: store, load, the Delete key's rules and the caption.
#include "presets/DatabaseEdits.h"

#include "CycleFakes.h"
#include "command/ShowCommands.h"
#include "link/TeleprompterLink.h"
#include "shell/MessageTable.h"
#include "stands/PollCycle.h"
#include "stands/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lecterna {
namespace {

using test::CallLog;
using test::RecordingTeleprompter;

// A cycle with an open port whose takes the command surface runs on the selection `Database`.
class DatabaseTakeTest : public ::testing::Test {
protected:
    // The fixture fills one preset, links the teleprompter and opens the port before each test.
    // Rows count from 1, so the DatabaseRow of 5 set below selects Presets[4].
    DatabaseTakeTest() {
        // This message supplies the text that the teleprompter gets before the speaker's ID, as
        // the first test's expected "Now speaking: …" line shows.
        Messages.Set(17, "Now speaking:");
        Presets[4].Heights = {10, 20, 30, 40, 50, 60, 70, 80};
        Presets[4].ID = u"Ms Zo\u00eb Lind";
        Commands.SetTeleprompter(&Prompter);
        // StartComms runs before the log is cleared, so no test sees the calls made while the port
        // opens.
        Cycle.StartComms(false);
        // After this, Log holds only the calls that each test's own steps cause.
        Log.clear();
    }

    // Stand numbers in frames count from 1, so targets {10, 20} expect a frame for stand 1 at
    // height 10, then one for stand 2 at height 20, both at the default scale factor.
    std::vector<std::string> HeightFrames(const std::vector<int>& targets) const {
        std::vector<std::string> frames;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            frames.push_back(BuildHeightFrame(static_cast<int>(i) + 1, targets[i], kDefaultScaleFactor));
        }
        return frames;
    }

    CallLog Log;
    test::RecordingLink Port{Log};
    test::ManualTimer Timer{Log};
    test::RecordingDisplay Display{Log};
    test::ScriptedPrompt Prompt;
    test::ScriptedPump Pump{Log};
    MessageTable Messages;
    PresetTable Presets;
    RecordingTeleprompter Prompter;
    // Row 5 is 1-based and reads Presets[4], the one the constructor filled.
    DatabaseState Database{.DatabaseRow = 5};
    RunOrderState RunOrder;
    DisplayTap Tap{Display};
    PollCycle Cycle{PollCycleLinks{Port, Timer, Tap, Commands, Prompt, Pump, [] { return std::string("Port"); }}};
    ShowCommands Commands{{Cycle, RunOrder, Database, Presets, Messages, Tap, nullptr}};
};

TEST_F(DatabaseTakeTest, LocalTakeFromThePollStepMovesDisplayedStandsAndTellsTheTeleprompter) {
    // Only three stands are displayed, so the take sends three frames even though the preset holds
    // eight heights.
    Cycle.SetStandsDisplayed(3);
    // The take is only queued here. The next PollStep is what runs it.
    Cycle.SetPendingCommand(StandCommand::DatabaseTake);
    Cycle.PollStep();

    EXPECT_EQ(Port.Frames, HeightFrames({10, 20, 30}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cycle.Stands()[i].TargetHeight, 10 * (i + 1));
        EXPECT_EQ(Cycle.Stands()[i].LevelText, std::to_string(10 * (i + 1)));
    }
    // Stands not in use keep their targets.
    EXPECT_EQ(Cycle.Stands()[3].TargetHeight, 0);
    EXPECT_EQ(Cycle.Stands()[3].LevelText, "");
    // The expected text is the UTF-8 form of the UTF-16 ID stored in Presets[4].
    EXPECT_EQ(Display.CurrentSpeaker, "Ms Zo\xC3\xAB Lind");
    EXPECT_EQ(Prompter.Sent, std::vector<std::string>{"Now speaking: Ms Zo\xC3\xAB Lind"});
    // Once the poll step has run the take, the pending command is cleared.
    EXPECT_EQ(Cycle.PendingCommand(), StandCommand::None);
    // Each stand is shown before its frame goes out, and the speaker comes last.
    const std::vector<std::string> expected{"display:target 0", "display:target 1", "display:target 2",
                                            "display:speaker Ms Zo\xC3\xAB Lind"};
    // This keeps just the display calls from the shared log, so the order check ignores port and
    // timer entries. rfind at position 0 acts as a prefix test.
    std::vector<std::string> displayCalls;
    std::copy_if(Log.begin(), Log.end(), std::back_inserter(displayCalls),
                 [](const std::string& entry) { return entry.rfind("display:", 0) == 0; });
    EXPECT_EQ(displayCalls, expected);
}

TEST_F(DatabaseTakeTest, TakeFromTheLinkDoesNotAnswerTheTeleprompter) {
    // No stand count is set in this test, and all eight preset heights go out.
    Cycle.SetPendingCommand(StandCommand::DatabaseTakeFromLink);
    Cycle.PollStep();

    EXPECT_EQ(Port.Frames, HeightFrames({10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(Display.CurrentSpeaker, "Ms Zo\xC3\xAB Lind");
    // A take that came from the link sends no teleprompter message.
    EXPECT_TRUE(Prompter.Sent.empty());
}

TEST_F(DatabaseTakeTest, UsesTheRowSelectedWhenTheStepRuns) {
    Cycle.SetStandsDisplayed(1);
    Cycle.SetPendingCommand(StandCommand::DatabaseTake);
    // Presets[9] is what row 10 selects.
    Presets[9].Heights[0] = 77;
    Presets[9].ID = u"Later";
    // The row changes after the command is queued. The frames prove that the row is read when
    // PollStep runs, not when the command is set.
    Database.DatabaseRow = 10;
    Cycle.PollStep();

    EXPECT_EQ(Port.Frames, HeightFrames({77}));
    EXPECT_EQ(Display.CurrentSpeaker, "Later");
}

TEST_F(DatabaseTakeTest, RowsOutsideThePresetsTakeNothing) {
    // Valid rows are 1 to 500. Rows 0 and -1 fall below that range, and 501 and 100000 fall past
    // the last preset.
    for (const int row : {0, -1, 501, 100000}) {
        Database.DatabaseRow = row;
        Cycle.SetPendingCommand(StandCommand::DatabaseTake);
        Cycle.PollStep();
        EXPECT_TRUE(Port.Frames.empty()) << row;
        // The speaker text is the one the display held before any take.
        EXPECT_EQ(Display.CurrentSpeaker, "Previous Speaker") << row;
        EXPECT_TRUE(Prompter.Sent.empty()) << row;
    }
}

TEST_F(DatabaseTakeTest, WaitsWhileThePortIsClosed) {
    // The fixture's port is closed so that only the second cycle below can act on the shared
    // display and teleprompter.
    Cycle.StopComms();
    test::RecordingLink closedPort{Log};
    // With StartSucceeds false, StartComms on this cycle leaves its port closed.
    closedPort.StartSucceeds = false;
    PollCycle closed{PollCycleLinks{closedPort, Timer, Display, Commands, Prompt, Pump, [] { return std::string(); }}};
    closed.StartComms(false);
    closed.SetPendingCommand(StandCommand::DatabaseTake);
    closed.PollStep();

    // The take stays pending while the port is closed, so it can run once the port opens.
    EXPECT_EQ(closed.PendingCommand(), StandCommand::DatabaseTake);
    EXPECT_EQ(Display.CurrentSpeaker, "Previous Speaker");
    EXPECT_TRUE(Prompter.Sent.empty());
}

TEST_F(DatabaseTakeTest, WithoutATeleprompterLinkTheTakeStillRuns) {
    Cycle.SetStandsDisplayed(2);
    Commands.SetTeleprompter(nullptr);
    // ExecuteDatabaseTake is called directly here, without going through PollStep. With no
    // teleprompter set, the frames and the speaker still go out.
    Commands.ExecuteDatabaseTake(true);
    EXPECT_EQ(Port.Frames, HeightFrames({10, 20}));
    EXPECT_EQ(Display.CurrentSpeaker, "Ms Zo\xC3\xAB Lind");
}

// ---- store and load -------------------------------------------------------------------

struct HeightTextCase {
    const char* text;
    int stored;
};

class StoredHeightTest : public ::testing::TestWithParam<HeightTextCase> {};

TEST_P(StoredHeightTest, KeepsTheLowEightBitsOfAnInteger) {
    EXPECT_EQ(StoredHeight(GetParam().text), GetParam().stored) << '"' << GetParam().text << '"';
}

// Each case keeps the low eight bits of the integer. "300" is 0x12C, giving 44. "-1" gives 255.
// "$1F" and "0x101" are hex, giving 31 and 1. 2147483647 is 0x7FFFFFFF, giving 255, and
// -2147483647 is 0x80000001, giving 1. Values just past the 32-bit range read as 0, as do blanks
// inside a number or trailing letters.
INSTANTIATE_TEST_SUITE_P(PanelTexts, StoredHeightTest,
                         ::testing::Values(HeightTextCase{"42", 42}, HeightTextCase{"  42  ", 42},
                                           HeightTextCase{"", 0}, HeightTextCase{"   ", 0}, HeightTextCase{"abc", 0},
                                           HeightTextCase{"4 2", 0}, HeightTextCase{"12x", 0},
                                           HeightTextCase{"300", 44}, HeightTextCase{"-1", 255},
                                           HeightTextCase{"$1F", 31}, HeightTextCase{"0x101", 1},
                                           HeightTextCase{"+7", 7}, HeightTextCase{"2147483647", 255},
                                           HeightTextCase{"2147483648", 0}, HeightTextCase{"-2147483647", 1},
                                           HeightTextCase{"-2147483649", 0}));

// Stand k shows target text 10+k and actual text 50+k. Stand 6's target text is then emptied and
// stand 7's actual text is made unreadable, so each stores 0 from that source.
StandTable ShownStands() {
    StandTable stands{};
    for (std::size_t k = 0; k < kStandCount; ++k) {
        stands[k].LevelText = std::to_string(10 + k);
        stands[k].DataText = std::to_string(50 + k);
    }
    stands[6].LevelText.clear();  // a stand not in use: its panels were never filled
    stands[7].DataText = "x";
    return stands;
}

TEST(StorePresetTest, StoresTargetTextsOrActualTextsOfAllEightStands) {
    const StandTable stands = ShownStands();
    TPreset fromTarget;
    // Passing true stores the level (target) texts, and the name loses its surrounding blanks.
    StorePreset(fromTarget, stands, true, u"  Dr No  ");
    // Index 6 is 0 because its level text is empty.
    EXPECT_EQ(fromTarget.Heights, (std::array<std::uint8_t, 8>{10, 11, 12, 13, 14, 15, 0, 17}));
    EXPECT_EQ(fromTarget.ID, u"Dr No");

    TPreset fromActual;
    StorePreset(fromActual, stands, false, u"Dr No");
    // Passing false stores the data (actual) texts. Index 7 is 0 because "x" is not a number.
    EXPECT_EQ(fromActual.Heights, (std::array<std::uint8_t, 8>{50, 51, 52, 53, 54, 55, 56, 0}));
}

TEST(StorePresetTest, ANameOfBlanksBecomesAnEmptyIdButOtherWhiteSpaceStays) {
    TPreset preset;
    StorePreset(preset, ShownStands(), true, u"    ");
    EXPECT_EQ(preset.ID, u"");
    // Only blanks are trimmed: " \tTab " loses its outer blanks but keeps the tab.
    StorePreset(preset, ShownStands(), true, u" \tTab ");
    EXPECT_EQ(preset.ID, u"\tTab");
}

TEST(LoadPresetTest, LevelTextsChangeButTargetsStay) {
    StandTable stands{};
    for (auto& stand : stands) stand.TargetHeight = 33;
    TPreset preset;
    // The value 255 checks that a stored byte is shown as its unsigned number.
    preset.Heights = {1, 2, 3, 4, 5, 6, 7, 255};
    LoadPresetLevels(preset, stands);
    for (std::size_t k = 0; k < kStandCount; ++k) {
        EXPECT_EQ(stands[k].LevelText, std::to_string(preset.Heights[k]));
        // LoadPresetLevels rewrites only the shown text. Every target stays at the 33 set above.
        EXPECT_EQ(stands[k].TargetHeight, 33);
    }
}

TEST_F(DatabaseTakeTest, LoadSetsAndShowsEveryTargetWithoutSending) {
    Cycle.SetStandsDisplayed(3);
    // Unlike a take, loading sets the targets of all eight stands even though only three are
    // displayed.
    LoadPresetTargets(Presets[4], Cycle);
    for (int k = 0; k < kStandCount; ++k) {
        EXPECT_EQ(Cycle.Stands()[k].TargetHeight, 10 * (k + 1));
        EXPECT_EQ(Cycle.Stands()[k].LevelText, std::to_string(10 * (k + 1)));
    }
    // Each of the eight stands is shown once. No frame goes out and the speaker is left unchanged.
    EXPECT_EQ(
        std::count_if(Log.begin(), Log.end(), [](const std::string& e) { return e.rfind("display:target", 0) == 0; }),
        8);
    EXPECT_TRUE(Port.Frames.empty());
    EXPECT_EQ(Display.CurrentSpeaker, "Previous Speaker");
}

// ---- Delete key and caption -----------------------------------------------------------

TEST(ClassifyDeleteKeyTest, ModifierTable) {
    struct Case {
        bool shift, ctrl, alt;
        DeleteKeyAction action;
    };
    // Plain Delete deletes the preset and Ctrl alone clears all. Alt alone, Shift alone or Shift
    // with Ctrl do nothing. Any two or more modifiers that include Alt delete the preset.
    const Case cases[] = {
        {false, false, false, DeleteKeyAction::DeletePreset}, {false, true, false, DeleteKeyAction::ClearAll},
        {false, false, true, DeleteKeyAction::Nothing},       {true, false, false, DeleteKeyAction::Nothing},
        {true, true, false, DeleteKeyAction::Nothing},        {false, true, true, DeleteKeyAction::DeletePreset},
        {true, false, true, DeleteKeyAction::DeletePreset},   {true, true, true, DeleteKeyAction::DeletePreset},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyDeleteKey(c.shift, c.ctrl, c.alt), c.action)
            << "shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt;
    }
}

TEST(DatabaseCaptionTest, BaseNameWithoutFolderOrExtension) {
    // Only the folder and the last extension are removed, so "conference.2024.db" keeps its inner
    // dot. An empty path leaves the bare prefix.
    EXPECT_EQ(DatabaseCaption("/var/lib/Quorvex/Lecterna/DBase0.db"), "Database: DBase0");
    EXPECT_EQ(DatabaseCaption("/data/conference.2024.db"), "Database: conference.2024");
    EXPECT_EQ(DatabaseCaption("/data/NoExtension"), "Database: NoExtension");
    EXPECT_EQ(DatabaseCaption("relative.ini"), "Database: relative");
    EXPECT_EQ(DatabaseCaption(""), "Database: ");
}

}  // namespace
}  // namespace lecterna
