// The poll cycle driven through its links: the order of queries, stands going on and off
// line, the pending-command slot, the buttons, moving stands to targets, the received-data
// path and the restart after a line error. The timer is ticked by hand; frames are read from a recording port.
#include "stands/PollCycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "CycleFakes.h"
#include "ReplyText.h"
#include "shell/CoreLog.h"
#include "stands/Protocol.h"

namespace lecterna {
namespace {

using test::CallLog;
using test::HeightReply;
using test::NoHeightReply;
using Frames = std::vector<std::string>;

std::string Query(int number) { return BuildQueryFrame(number); }
std::string Height(int number, int target) { return BuildHeightFrame(number, target, 94); }
std::string Home(int number) { return BuildCommandFrame(number, kHomeLetter, kGroupPayload); }
std::string Abort(int number) { return BuildCommandFrame(number, kAbortLetter, kGroupPayload); }

bool Logged(const CallLog& log, const std::string& entry) {
    for (const std::string& line : log)
        if (line == entry) return true;
    return false;
}

// The cycle as the main window sets it up: three stands, port COM3, timer enabled last.
struct CycleRig : test::RecordedCycle {
    CycleRig() {
        cycle.SetStandsDisplayed(3);
        cycle.SetComPortNumber(3);
        cycle.ResetPollStand();
        timer.Start();
    }

    void Open() {
        cycle.StartComms(true);
        ASSERT_TRUE(cycle.CommsOpen());
    }
    void Tick() {
        ASSERT_TRUE(timer.Running) << "the poll timer was left stopped";
        cycle.QueryTimeTimer();
    }
    void Receive(const std::string& chunk) {
        cycle.Comms1ReceiveData(chunk.c_str(), static_cast<std::uint16_t>(chunk.size()));
    }
};

class PollCycleTest : public ::testing::Test, protected CycleRig {
protected:
    // Opens the port and runs one round with every displayed stand answering 50; the
    // query to stand 1 that follows is left outstanding.
    void AllStandsOnLine() {
        Open();
        Tick();
        for (int number = 1; number <= cycle.StandsDisplayed(); ++number) Receive(HeightReply(number, 4700));
        TakeFrames();
        log.clear();
    }
};

TEST_F(PollCycleTest, QueriesFollowEachReplyInStandOrder) {
    Open();
    Tick();
    EXPECT_EQ(TakeFrames(), Frames{Query(1)});
    const int answering[] = {1, 2, 3, 1, 2, 3, 1};
    for (std::size_t i = 0; i < std::size(answering); ++i) {
        const int number = answering[i];
        Receive(HeightReply(number, 94 * (10 + number)));
        // The next query goes out at once, not at the next tick.
        EXPECT_EQ(TakeFrames(), Frames{Query(number % 3 + 1)}) << "after reply " << i;
        EXPECT_TRUE(cycle.AwaitingReply());
        EXPECT_TRUE(timer.Running);
    }
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(Stand(n).Online);
        EXPECT_EQ(Stand(n).ActualHeight, 11 + n);
    }
}

TEST_F(PollCycleTest, SilentStandGoesOffLineAtTheNextTick) {
    AllStandsOnLine();
    Receive(HeightReply(1, 4700));
    ASSERT_EQ(TakeFrames(), Frames{Query(2)});
    Stand(1).LevelText = "61";
    log.clear();

    Tick();  // stand 2 stays silent
    EXPECT_FALSE(Stand(1).Online);
    EXPECT_EQ(Stand(1).ActualHeight, 0);
    EXPECT_EQ(Stand(1).DataText, "0");
    EXPECT_EQ(Stand(1).TargetHeight, 50);
    EXPECT_EQ(Stand(1).LevelText, "61");
    EXPECT_TRUE(Logged(log, "display:look 1"));
    EXPECT_TRUE(Stand(0).Online);
    EXPECT_TRUE(Stand(2).Online);
    EXPECT_EQ(TakeFrames(), Frames{Query(3)});
}

TEST_F(PollCycleTest, FirstReportSetsTargetAndLevelLaterOnesOnlyTheHeight) {
    Open();
    Tick();
    Receive(HeightReply(1, 40 * 94));
    EXPECT_TRUE(Stand(0).Online);
    EXPECT_EQ(Stand(0).ActualHeight, 40);
    EXPECT_EQ(Stand(0).TargetHeight, 40);
    EXPECT_EQ(Stand(0).LevelText, "40");
    EXPECT_EQ(Stand(0).DataText, "40");
    EXPECT_TRUE(Logged(log, "display:look 0"));
    EXPECT_TRUE(Logged(log, "display:target 0"));
    log.clear();

    // Stand 2 is being asked, but the report names stand 1: it goes to stand 1.
    Receive(HeightReply(1, 45 * 94));
    EXPECT_EQ(Stand(0).ActualHeight, 45);
    EXPECT_EQ(Stand(0).TargetHeight, 40);
    EXPECT_EQ(Stand(0).LevelText, "40");
    EXPECT_EQ(Stand(0).DataText, "45");
    EXPECT_FALSE(Logged(log, "display:target 0"));
    EXPECT_TRUE(Logged(log, "display:heights"));
    EXPECT_FALSE(Stand(1).Online);
}

TEST_F(PollCycleTest, ReplyForStandNineOrZeroChangesNoStandButDrivesTheCycle) {
    Open();
    Tick();
    TakeFrames();
    Receive(HeightReply('9', 4700));
    EXPECT_EQ(TakeFrames(), Frames{Query(2)});
    Receive(HeightReply('0', 4700));
    EXPECT_EQ(TakeFrames(), Frames{Query(3)});
    for (const TStandRecord& stand : cycle.Stands()) {
        EXPECT_FALSE(stand.Online);
        EXPECT_EQ(stand.ActualHeight, 0);
    }
}

TEST_F(PollCycleTest, NoHeightAnswerRunsTheTimeOutStepAtOnce) {
    AllStandsOnLine();
    Receive(HeightReply(1, 4700));
    ASSERT_EQ(TakeFrames(), Frames{Query(2)});
    log.clear();

    Receive(NoHeightReply(2));
    EXPECT_FALSE(Stand(1).Online);
    EXPECT_EQ(TakeFrames(), Frames{Query(3)});
    EXPECT_TRUE(timer.Running);

    // "B" means the stand being polled did not answer, whatever digit it carries.
    Receive(NoHeightReply(1));
    EXPECT_FALSE(Stand(2).Online);
    EXPECT_TRUE(Stand(0).Online);
    EXPECT_EQ(TakeFrames(), Frames{Query(1)});
}

TEST_F(PollCycleTest, TakeSendsEveryDisplayedLevelAndClearsTheSpeaker) {
    Open();
    Stand(0).LevelText = "50";
    Stand(1).LevelText = " 32 ";
    Stand(2).LevelText = "";
    Stand(3).LevelText = "77";   // not displayed
    Stand(0).TargetHeight = 10;  // the Level text is sent, not the target
    cycle.TakeBtnClick();
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Take);
    EXPECT_TRUE(TakeFrames().empty());
    EXPECT_EQ(display.CurrentSpeaker, "Previous Speaker");

    Tick();
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 50), Height(2, 32), Height(3, 0)}));
    EXPECT_EQ(display.Panels[1], Height(1, 50));
    EXPECT_EQ(display.CurrentSpeaker, "");
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    EXPECT_FALSE(cycle.AwaitingReply());
}

TEST_F(PollCycleTest, TakeThenAbortBeforeTheStepSendsOnlyAborts) {
    Open();
    for (int n = 0; n < 3; ++n) Stand(n).LevelText = "50";
    cycle.TakeBtnClick();
    cycle.AbortBtnClick();
    Tick();
    EXPECT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3)}));
}

TEST_F(PollCycleTest, ButtonsAreDroppedWhileThePortIsClosed) {
    for (int n = 0; n < 8; ++n) Stand(n).LevelText = "40";
    cycle.TakeBtnClick();
    cycle.AbortBtnClick();
    cycle.HomeBtnClick();
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(Stand(n).LevelText, "40");
    EXPECT_EQ(display.CurrentSpeaker, "Previous Speaker");
    EXPECT_FALSE(Logged(log, "display:reset"));
}

TEST_F(PollCycleTest, HomeResetsShownTargetsAtOnceAndSendsAtTheNextStep) {
    AllStandsOnLine();
    for (int n = 0; n < 8; ++n) {
        Stand(n).TargetHeight = 40;
        Stand(n).LevelText = "40";
    }
    cycle.HomeBtnClick();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(Stand(n).LevelText, "0");
    EXPECT_EQ(Stand(3).LevelText, "40");
    for (int n = 0; n < 8; ++n) EXPECT_EQ(Stand(n).TargetHeight, 40);
    EXPECT_EQ(display.CurrentSpeaker, "");
    EXPECT_TRUE(Logged(log, "display:reset"));
    EXPECT_TRUE(TakeFrames().empty());

    Receive(HeightReply(1, 4700));  // the step after this reply sends the homes
    EXPECT_EQ(TakeFrames(), (Frames{Home(1), Home(2), Home(3)}));
    // Later reports from stands already on line leave the shown targets at 0.
    Tick();
    Receive(HeightReply(2, 30 * 94));
    EXPECT_EQ(Stand(1).ActualHeight, 30);
    EXPECT_EQ(Stand(1).LevelText, "0");
    EXPECT_EQ(Stand(1).TargetHeight, 40);
}

struct NudgeCase {
    int actual;
    bool up;
    int sent;  // -1: nothing is sent
};

TEST_F(PollCycleTest, NudgeIsOneUnitFromTheReportedHeight) {
    const NudgeCase cases[] = {{40, true, 41}, {40, false, 39}, {98, true, 99},
                               {1, false, 0},  {99, true, -1},  {0, false, -1}};
    Open();
    for (const NudgeCase& c : cases) {
        Stand(1).ActualHeight = c.actual;
        Stand(1).TargetHeight = 7;
        Stand(1).LevelText = "7";
        if (c.up) {
            cycle.NudgeUpClick(1);
        } else {
            cycle.NudgeDownClick(1);
        }
        EXPECT_EQ(cycle.NudgeStand(), 1);
        EXPECT_EQ(cycle.PendingCommand(), c.up ? StandCommand::NudgeUp : StandCommand::NudgeDown);
        Tick();
        const std::string label = std::to_string(c.actual) + (c.up ? " up" : " down");
        if (c.sent < 0) {
            EXPECT_TRUE(TakeFrames().empty()) << label;
            EXPECT_EQ(Stand(1).TargetHeight, 7) << label;
            EXPECT_EQ(Stand(1).LevelText, "7") << label;
        } else {
            EXPECT_EQ(TakeFrames(), Frames{Height(2, c.sent)}) << label;
            EXPECT_EQ(Stand(1).TargetHeight, c.sent) << label;
            EXPECT_EQ(Stand(1).LevelText, std::to_string(c.sent)) << label;
        }
        EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    }
}

TEST_F(PollCycleTest, RepeatedNudgesBeforeTheStandMovesAskForTheSameHeight) {
    Open();
    Stand(0).ActualHeight = 40;
    for (int press = 0; press < 3; ++press) {
        cycle.NudgeUpClick(0);
        Tick();
    }
    EXPECT_EQ(TakeFrames(), (Frames{Height(1, 41), Height(1, 41), Height(1, 41)}));
    cycle.NudgeUpClick(8);
    cycle.NudgeDownClick(-1);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    EXPECT_EQ(cycle.NudgeStand(), 0);
}

// MoveStandsTo, the one operation behind every take and the database Load: which stands it
// touches, whether it sends, and whether the Data panels show the heights first.
struct MoveCase {
    const char* name;
    StandMoveOptions options;
    std::size_t heightCount;  // how many of the heights 11, 12, ... are given
    int moved;                // stands whose targets change
};

class MoveStandsToTest : public ::testing::TestWithParam<MoveCase>, protected CycleRig {};

TEST_P(MoveStandsToTest, TouchesTheStandsItIsToldAndNoOthers) {
    const MoveCase& c = GetParam();
    Open();
    for (int n = 0; n < kStandCount; ++n) {
        Stand(n).TargetHeight = 60 + n;
        Stand(n).LevelText = std::to_string(60 + n);
        Stand(n).DataText = "55";
    }
    log.clear();
    const std::uint8_t heights[] = {11, 12, 13, 14, 15, 16, 17, 18};
    cycle.MoveStandsTo(std::span<const std::uint8_t>(heights, c.heightCount), c.options);

    CallLog expectedDisplay;
    Frames expectedFrames;
    for (int n = 0; n < c.moved; ++n) {
        if (c.options.ShowAsActual) expectedDisplay.push_back("display:heights");
        expectedDisplay.push_back("display:target " + std::to_string(n));
        if (c.options.Send) expectedFrames.push_back(Height(n + 1, 11 + n));
    }
    CallLog display;
    for (const std::string& entry : log)
        if (entry.rfind("display:", 0) == 0) display.push_back(entry);
    EXPECT_EQ(display, expectedDisplay);
    EXPECT_EQ(TakeFrames(), expectedFrames);
    for (int n = 0; n < kStandCount; ++n) {
        const bool moved = n < c.moved;
        EXPECT_EQ(Stand(n).TargetHeight, moved ? 11 + n : 60 + n) << "stand " << n + 1;
        EXPECT_EQ(Stand(n).LevelText, std::to_string(moved ? 11 + n : 60 + n)) << "stand " << n + 1;
        EXPECT_EQ(Stand(n).DataText, moved && c.options.ShowAsActual ? std::to_string(11 + n) : "55")
            << "stand " << n + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveStandsToTest,
    ::testing::Values(
        MoveCase{"TakeMovesTheStandsInUse", {.AllStands = false, .Send = true, .ShowAsActual = false}, 8, 3},
        MoveCase{"LoadShowsAllEightAndSendsNothing", {.AllStands = true, .Send = false, .ShowAsActual = false}, 8, 8},
        MoveCase{"RunOrderTakeShowsEachHeightFirst", {.AllStands = false, .Send = true, .ShowAsActual = true}, 8, 3},
        MoveCase{"FewerHeightsThanStands", {.AllStands = true, .Send = true, .ShowAsActual = false}, 2, 2},
        MoveCase{"NoHeights", {.AllStands = true, .Send = true, .ShowAsActual = true}, 0, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(PollCycleTest, MoveStandToIgnoresStandsOutsideTheTable) {
    Open();
    log.clear();
    cycle.MoveStandTo(-1, 40, true);
    cycle.MoveStandTo(kStandCount, 40, true);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(port.Frames.empty());

    cycle.MoveStandTo(2, 40, true);
    EXPECT_EQ(Stand(2).TargetHeight, 40);
    EXPECT_EQ(TakeFrames(), Frames{Height(3, 40)});
}

struct TakeCase {
    StandCommand command;
    const char* logged;
};

TEST_F(PollCycleTest, PresetTakesWaitForThePortAndRunAtTheFirstStepAfter) {
    const TakeCase cases[] = {{StandCommand::DatabaseTake, "take:database local"},
                              {StandCommand::DatabaseTakeFromLink, "take:database link"},
                              {StandCommand::RunOrderTake, "take:run order"}};
    for (const TakeCase& c : cases) {
        CycleRig rig;
        rig.port.StartSucceeds = false;
        rig.cycle.StartComms(true);
        ASSERT_FALSE(rig.cycle.CommsOpen());
        rig.cycle.SetPendingCommand(c.command);
        for (int tick = 0; tick < 4; ++tick) rig.Tick();
        EXPECT_FALSE(Logged(rig.log, c.logged));
        EXPECT_EQ(rig.cycle.PendingCommand(), c.command);

        // The take sets a target and sends it through the cycle, as the windows do.
        auto moveStandOne = [&rig] { rig.cycle.MoveStandTo(0, 50, true); };
        rig.takes.DatabaseTake = [moveStandOne](bool) { moveStandOne(); };
        rig.takes.RunOrderTake = moveStandOne;
        rig.port.StartSucceeds = true;
        rig.cycle.StartComms(true);
        rig.Tick();
        EXPECT_TRUE(Logged(rig.log, c.logged));
        EXPECT_EQ(rig.TakeFrames(), Frames{Height(1, 50)}) << c.logged;
        EXPECT_EQ(rig.cycle.PendingCommand(), StandCommand::None);
        EXPECT_FALSE(rig.cycle.AwaitingReply());
    }
}

TEST_F(PollCycleTest, NewerRequestReplacesOneNotYetRun) {
    Open();
    cycle.SetPendingCommand(StandCommand::RunOrderTake);
    cycle.AbortBtnClick();
    Tick();
    EXPECT_FALSE(Logged(log, "take:run order"));
    EXPECT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3)}));
}

TEST_F(PollCycleTest, TickAfterACommandStepMarksNoStandOffLine) {
    AllStandsOnLine();
    cycle.AbortBtnClick();
    Receive(HeightReply(1, 4700));  // the step that follows this reply runs the abort
    EXPECT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3)}));
    EXPECT_FALSE(cycle.AwaitingReply());

    Tick();
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(Stand(n).Online) << n;
    EXPECT_EQ(TakeFrames(), Frames{Query(2)});
}

TEST_F(PollCycleTest, ClosedPortTicksTakeStandsOffLineOneAfterAnother) {
    for (int n = 0; n < 3; ++n) Stand(n).Online = true;
    Tick();
    EXPECT_EQ(cycle.PollStand(), 0);
    EXPECT_TRUE(Stand(0).Online);
    for (int n = 0; n < 3; ++n) {
        Tick();
        EXPECT_FALSE(Stand(n).Online) << n;
        if (n < 2) {
            EXPECT_TRUE(Stand(n + 1).Online) << n;
        }
    }
    EXPECT_TRUE(port.Frames.empty());
    EXPECT_EQ(port.Refused, 0);
}

TEST_F(PollCycleTest, ChunkStartingWithEqualsGoesToPanel3AndIsStillParsed) {
    Open();
    Tick();
    const std::string chunk = "=status ok\r\n" + HeightReply(1, 4700);
    Receive(chunk);
    EXPECT_EQ(display.Panels[3], chunk);
    EXPECT_EQ(display.Panels[2], "");
    EXPECT_EQ(Stand(0).ActualHeight, 50);
    Receive(HeightReply(2, 4700));
    EXPECT_EQ(display.Panels[2], HeightReply(2, 4700));
}

TEST_F(PollCycleTest, ReplySplitAtEveryPointDecodesTheSame) {
    const std::string reply = HeightReply(1, 4700);
    ASSERT_EQ(reply.size(), 11u);
    for (unsigned cuts = 0; cuts < (1u << 10); ++cuts) {
        CycleRig rig;
        rig.Open();
        rig.Tick();
        std::string chunk;
        for (std::size_t i = 0; i < reply.size(); ++i) {
            chunk.push_back(reply[i]);
            if (i + 1 == reply.size() || (cuts & (1u << i)) != 0) {
                rig.Receive(chunk);
                chunk.clear();
            }
        }
        ASSERT_EQ(rig.Stand(0).ActualHeight, 50) << "cuts " << cuts;
        ASSERT_TRUE(rig.Stand(0).Online) << "cuts " << cuts;
        ASSERT_EQ(rig.TakeFrames(), (Frames{Query(1), Query(2)})) << "cuts " << cuts;
    }
}

TEST_F(PollCycleTest, TextEndsAtTheFirstZeroByteAndTheParserWaitsForMore) {
    Open();
    Tick();
    const std::string chunk(
        ":1A12\0"
        "5C4D\r\n",
        12);
    cycle.Comms1ReceiveData(chunk.data(), static_cast<std::uint16_t>(chunk.size()));
    EXPECT_EQ(display.Panels[2], ":1A12");
    EXPECT_EQ(cycle.Parser().ReplyState(), 5);
    Receive("5C4D\r\n");
    EXPECT_EQ(Stand(0).ActualHeight, 50);
}

TEST_F(PollCycleTest, ChunkWithoutTerminatingZeroIsReadOnlyToItsCount) {
    Open();
    Tick();
    const std::string reply = HeightReply(1, 4700);
    // Exactly the reply's bytes on the heap: reading one past them is caught by ASan.
    const auto bytes = std::make_unique<char[]>(reply.size());
    std::memcpy(bytes.get(), reply.data(), reply.size());
    cycle.Comms1ReceiveData(bytes.get(), static_cast<std::uint16_t>(reply.size()));
    EXPECT_EQ(Stand(0).ActualHeight, 50);
    cycle.Comms1ReceiveData(nullptr, 0);
    cycle.Comms1ReceiveData("", 0);
    EXPECT_EQ(display.Panels[2], reply);
}

TEST_F(PollCycleTest, FailureInAChunkDropsItsRestAndKeepsTheParserState) {
    Open();
    Tick();
    bool fail = true;
    display.OnShowActualHeights = [&fail] {
        if (fail) {
            fail = false;
            throw std::runtime_error("draw failed");
        }
    };
    EXPECT_NO_THROW(Receive(HeightReply(1, 4700) + HeightReply(2, 4700)));
    EXPECT_EQ(Stand(0).ActualHeight, 50);
    EXPECT_EQ(Stand(1).ActualHeight, 0);  // after the failure: dropped
    Receive(HeightReply(2, 4700));
    EXPECT_EQ(Stand(1).ActualHeight, 50);

    Receive(":3A12");
    bool failDiagnostic = true;
    display.OnShowDiagnostic = [&failDiagnostic] {
        if (failDiagnostic) {
            failDiagnostic = false;
            throw std::runtime_error("panel failed");
        }
    };
    EXPECT_NO_THROW(Receive("5C4D\r\n"));
    EXPECT_EQ(cycle.Parser().ReplyState(), 5);
    Receive("5C4D\r\n");
    EXPECT_EQ(Stand(2).ActualHeight, 50);
}

TEST_F(PollCycleTest, FailingTakeLeavesTheTimerRunningAndTheSlotEmpty) {
    Open();
    takes.RunOrderTake = [] { throw std::runtime_error("take failed"); };
    cycle.SetPendingCommand(StandCommand::RunOrderTake);
    EXPECT_THROW(Tick(), std::runtime_error);
    EXPECT_TRUE(timer.Running);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    Tick();
    EXPECT_EQ(TakeFrames(), Frames{Query(1)});
}

TEST_F(PollCycleTest, StartCommsNamesThePortAndReportsFailureWithItsNumber) {
    cycle.SetComPortNumber(12);
    port.StartSucceeds = false;
    cycle.StartComms(false);
    EXPECT_EQ(port.CommPort, "COM12");
    EXPECT_FALSE(cycle.CommsOpen());
    EXPECT_TRUE(prompt.Errors.empty());

    cycle.StartComms(true);
    EXPECT_EQ(prompt.Errors, std::vector<std::string>{"Cannot open port 12"});

    port.StartSucceeds = true;
    cycle.StartComms(true);
    EXPECT_TRUE(cycle.CommsOpen());
    EXPECT_EQ(prompt.Errors.size(), 1u);

    port.ThrowOnPrepare = true;
    EXPECT_NO_THROW(cycle.StartComms(true));
}

TEST_F(PollCycleTest, LineErrorRestartsThePortAfterWaitingEvents) {
    Open();
    log.clear();
    const char error[] = "RX Error: FRAMING: EvtMask = 8";
    cycle.Comms1ReceiveError(error, sizeof error - 1);
    EXPECT_EQ(log, (CallLog{"port:stop", "pump", "port:start"}));
    EXPECT_TRUE(cycle.CommsOpen());
    EXPECT_TRUE(prompt.Errors.empty());

    port.StartSucceeds = false;
    cycle.Comms1ReceiveError(error, sizeof error - 1);
    EXPECT_FALSE(cycle.CommsOpen());
    EXPECT_EQ(prompt.Errors, std::vector<std::string>{"Cannot open port 3"});
}

// The operator sees the port reopen and nothing else; the driver's words go to the log, and
// so does a line that hangs up.
TEST_F(PollCycleTest, LineErrorsAndHangUpsAreLoggedWithTheirCause) {
    Open();
    std::vector<std::string> logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
    const char error[] = "RX Error: FRAMING: EvtMask = 8";
    cycle.Comms1ReceiveError(error, sizeof error - 1);
    cycle.CommsLost();
    cycle.CommsLost();  // the second thread's report of the same loss
    SetCoreLogSink(old);

    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("COM3"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(error), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("COM3 hung up"), std::string::npos) << logged[1];
}

TEST_F(PollCycleTest, StepInsideTheRestartFindsNoWriterAndIsNotRepeated) {
    Open();
    pump.WaitingEvents = [this] {
        cycle.AbortBtnClick();
        cycle.QueryTimeTimer();
    };
    cycle.Comms1ReceiveError("RX Error: BREAK: EvtMask = 16", 29);
    EXPECT_EQ(port.Refused, 3);
    EXPECT_TRUE(port.Frames.empty());
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    EXPECT_TRUE(cycle.CommsOpen());
    EXPECT_TRUE(timer.Running);
}

TEST_F(PollCycleTest, StandsDisplayedIsLimitedAndPollingWrapsAfterAChange) {
    cycle.SetStandsDisplayed(0);
    EXPECT_EQ(cycle.StandsDisplayed(), 1);
    cycle.SetStandsDisplayed(9);
    EXPECT_EQ(cycle.StandsDisplayed(), 8);
    cycle.ResetPollStand();
    EXPECT_EQ(cycle.PollStand(), 7);
    cycle.NextPollStand();
    EXPECT_EQ(cycle.PollStand(), 0);
    for (int i = 0; i < 6; ++i) cycle.NextPollStand();
    cycle.SetStandsDisplayed(3);  // the setup dialog narrowed the display
    cycle.NextPollStand();
    EXPECT_EQ(cycle.PollStand(), 0);
}

// ---- who may replace what waits in the slot ----------------------------------------------

struct ReplaceCase {
    StandCommand held;
    CommandSource source;
    bool replaces;
};

TEST(MayReplacePendingTest, OnlyTheOperatorDisplacesAStop) {
    const ReplaceCase cases[] = {
        {StandCommand::Abort, CommandSource::Teleprompter, false},
        {StandCommand::Home, CommandSource::Teleprompter, false},
        {StandCommand::Abort, CommandSource::Operator, true},
        {StandCommand::Home, CommandSource::Operator, true},
        {StandCommand::None, CommandSource::Teleprompter, true},
        {StandCommand::Take, CommandSource::Teleprompter, true},
        {StandCommand::NudgeUp, CommandSource::Teleprompter, true},
        {StandCommand::DatabaseTake, CommandSource::Teleprompter, true},
        {StandCommand::RunOrderTake, CommandSource::Teleprompter, true},
        {StandCommand::DatabaseTakeFromLink, CommandSource::Teleprompter, true},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(MayReplacePending(c.held, c.source), c.replaces)
            << static_cast<int>(c.held) << " from " << CommandSourceName(c.source);
}

// The operator pressed Abort (or Home); the teleprompter names a preset before the next step.
// The stop goes out, the stands do not move to the preset, and the refusal is logged.
TEST_F(PollCycleTest, AStopWaitingInTheSlotIsNotReplacedByTheTeleprompter) {
    struct Case {
        void (PollCycle::*press)();
        StandCommand held;
        std::string frame1;
    };
    const Case cases[] = {{&PollCycle::AbortBtnClick, StandCommand::Abort, Abort(1)},
                          {&PollCycle::HomeBtnClick, StandCommand::Home, Home(1)}};
    for (const Case& c : cases) {
        CycleRig rig;
        rig.Open();
        rig.takes.DatabaseTake = [&rig](bool) { rig.cycle.MoveStandTo(0, 60, true); };
        (rig.cycle.*c.press)();
        std::vector<std::string> logged;
        const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
        const bool taken = rig.cycle.RequestCommand(StandCommand::DatabaseTakeFromLink, CommandSource::Teleprompter);
        SetCoreLogSink(old);
        EXPECT_FALSE(taken);
        EXPECT_EQ(rig.cycle.PendingCommand(), c.held);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("teleprompter"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("dropped"), std::string::npos) << logged[0];

        rig.Tick();
        EXPECT_FALSE(Logged(rig.log, "take:database link"));
        const Frames frames = rig.TakeFrames();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0], c.frame1);
    }
}

// A stop asked for by another program (the remote control) is not held back by a Home that
// waits: an Abort replaces anything.
TEST_F(PollCycleTest, AnAbortFromAnotherProgramReplacesAWaitingHome) {
    Open();
    cycle.HomeBtnClick();
    EXPECT_FALSE(cycle.RequestCommand(StandCommand::Take, CommandSource::Remote));
    EXPECT_TRUE(cycle.RequestCommand(StandCommand::Abort, CommandSource::Remote));
    Tick();
    // A door's command step goes on to query the next stand.
    EXPECT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3), Query(1)}));
}

// The operator's own windows keep the rule that the newest request wins, over a stop too;
// and the teleprompter still replaces a take that has not run.
TEST_F(PollCycleTest, NewestWinsForTheOperatorAndOverATakeForTheTeleprompter) {
    Open();
    cycle.AbortBtnClick();
    cycle.SetPendingCommand(StandCommand::DatabaseTake);  // the database window's Take
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    cycle.TakeBtnClick();
    EXPECT_TRUE(cycle.RequestCommand(StandCommand::DatabaseTakeFromLink, CommandSource::Teleprompter));
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTakeFromLink);
    EXPECT_EQ(cycle.PendingSource(), CommandSource::Teleprompter);
    cycle.AbortBtnClick();
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    EXPECT_EQ(cycle.PendingSource(), CommandSource::Operator);
}

// A preset named by the teleprompter while the port is closed, or that is still waiting when
// the port closes, is dropped with a log line: the stands must not move when the port
// opens again, perhaps hours later. The operator's own preset take keeps waiting.
TEST_F(PollCycleTest, ATeleprompterTakeNeverWaitsForAClosedPort) {
    struct Case {
        const char* name;
        std::function<void(CycleRig&)> close;  // empty: the port never opened
    };
    const Case cases[] = {
        {"closed from the start", {}},
        {"hung up", [](CycleRig& rig) { rig.cycle.CommsLost(); }},
        {"line error, reopen failed",
         [](CycleRig& rig) {
             rig.port.StartSucceeds = false;
             rig.cycle.Comms1ReceiveError("RX Error: BREAK", 15);
         }},
        {"setup reopened it on a port that fails",
         [](CycleRig& rig) {
             rig.cycle.StopComms();
             rig.port.StartSucceeds = false;
             rig.cycle.StartComms(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        if (c.close) rig.Open();
        std::vector<std::string> logged;
        const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
        const bool taken = rig.cycle.RequestCommand(StandCommand::DatabaseTakeFromLink, CommandSource::Teleprompter);
        EXPECT_EQ(taken, static_cast<bool>(c.close));
        if (c.close) {
            EXPECT_TRUE(logged.empty());
            c.close(rig);
        }
        SetCoreLogSink(old);
        EXPECT_FALSE(rig.cycle.CommsOpen());
        EXPECT_EQ(rig.cycle.PendingCommand(), StandCommand::None);
        bool said = false;
        for (const std::string& line : logged)
            said = said || line.find("preset take from the teleprompter") != std::string::npos;
        EXPECT_TRUE(said);

        rig.port.StartSucceeds = true;
        rig.port.Open = false;
        rig.cycle.StartComms(false);
        ASSERT_TRUE(rig.cycle.CommsOpen());
        rig.Tick();
        EXPECT_FALSE(Logged(rig.log, "take:database link"));
        EXPECT_EQ(rig.TakeFrames(), Frames{Query(1)});
    }

    // The database window's own Take waits for the port, as the operator asked.
    CycleRig rig;
    rig.cycle.SetPendingCommand(StandCommand::DatabaseTake);
    rig.Tick();
    EXPECT_EQ(rig.cycle.PendingCommand(), StandCommand::DatabaseTake);
}

// ---- a reply drives the cycle only when it was awaited -----------------------------------

// After a command step no query is out: a reply or a "B" then is nobody's answer. It moves
// no stand, sends nothing and leaves the 500 ms timer to bring the next step.
TEST_F(PollCycleTest, RepliesThatNoQueryAwaitedRunNoStep) {
    AllStandsOnLine();
    cycle.AbortBtnClick();
    Receive(HeightReply(1, 4700));
    ASSERT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3)}));
    ASSERT_FALSE(cycle.AwaitingReply());
    const int starts = timer.Starts;

    Receive(NoHeightReply(2));
    Receive(HeightReply(3, 94 * 20));
    EXPECT_TRUE(TakeFrames().empty());
    EXPECT_TRUE(Stand(1).Online);
    EXPECT_EQ(Stand(2).ActualHeight, 50);
    EXPECT_TRUE(timer.Running);
    EXPECT_EQ(timer.Starts, starts);
    EXPECT_EQ(cycle.UnaskedReplies(), 2u);

    Tick();
    EXPECT_EQ(TakeFrames(), Frames{Query(2)});
    Receive(HeightReply(2, 4700));
    EXPECT_EQ(TakeFrames(), Frames{Query(3)});
}

// A controller stuck sending ":1B" fills each chunk with answers. Bytes that were in before
// a query went out cannot answer it, so one chunk runs one step and draws one query, however
// many answers it holds; the ignored ones are logged at the 1st, 10th, 100th, ...
TEST_F(PollCycleTest, AChunkOfBabbleDrawsOneQuery) {
    AllStandsOnLine();  // the query to stand 1 is out
    std::string babble;
    for (int i = 0; i < 341; ++i) babble += NoHeightReply(1);
    std::vector<std::string> logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
    Receive(babble);
    EXPECT_EQ(TakeFrames(), Frames{Query(2)});
    Receive(babble);
    SetCoreLogSink(old);
    EXPECT_EQ(TakeFrames(), Frames{Query(3)});
    EXPECT_EQ(cycle.UnaskedReplies(), 680u);
    ASSERT_EQ(logged.size(), 3u);  // the 1st, the 10th and the 100th
    EXPECT_NE(logged[2].find("100 replies"), std::string::npos) << logged[2];

    // A reply split over two chunks still answers the query sent before its first byte.
    const std::string reply = HeightReply(3, 4700);
    Receive(reply.substr(0, 4));
    Receive(reply.substr(4));
    EXPECT_EQ(TakeFrames(), Frames{Query(1)});
}

// The Abort's frames must not wait behind anything still queued for the line.
TEST_F(PollCycleTest, AbortDiscardsWhatWaitsForTheLineBeforeItsFrames) {
    AllStandsOnLine();
    port.FramesAtDiscard = 99;
    cycle.AbortBtnClick();
    Receive(HeightReply(1, 4700));
    EXPECT_TRUE(Logged(log, "port:discard"));
    EXPECT_EQ(port.FramesAtDiscard, 0u);
    EXPECT_EQ(TakeFrames(), (Frames{Abort(1), Abort(2), Abort(3)}));

    // Other commands keep what is queued.
    log.clear();
    Stand(0).LevelText = "50";
    cycle.TakeBtnClick();
    Tick();
    EXPECT_FALSE(Logged(log, "port:discard"));
}

// A flood from a door other than the operator's desk: before every step a new take is
// asked for. Every step still queries, every stand in use is queried between two takes, and
// takes keep running, one a round.
TEST_F(PollCycleTest, AFloodOfTakesFromAnotherDoorLeavesEveryStandPolledEachRound) {
    const struct {
        StandCommand command;
        CommandSource source;
    } cases[] = {
        {StandCommand::RunOrderTake, CommandSource::Remote},
        {StandCommand::DatabaseTake, CommandSource::Remote},
        {StandCommand::DatabaseTakeFromLink, CommandSource::Teleprompter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CommandSourceName(c.source)) + ", command " +
                     std::to_string(static_cast<int>(c.command)));
        test::RecordedCycle rig;
        rig.cycle.SetStandsDisplayed(3);
        rig.cycle.ResetPollStand();
        rig.cycle.StartComms(true);
        const auto marker = [&] { rig.port.Frames.push_back("command"); };
        rig.takes.DatabaseTake = [&](bool) { marker(); };
        rig.takes.RunOrderTake = marker;
        rig.cycle.QueryTimeTimer();  // the first query, to stand 1
        int answered = 1;
        for (int step = 0; step < 24; ++step) {
            ASSERT_TRUE(rig.cycle.RequestCommand(c.command, c.source));
            rig.port.Frames.push_back("step");
            const std::string reply = HeightReply(answered, 4700);
            rig.cycle.Comms1ReceiveData(reply.c_str(), static_cast<std::uint16_t>(reply.size()));
            answered = answered % 3 + 1;
        }
        // Each step: an optional take (its marker), then exactly one query, to the next
        // stand in turn.
        std::vector<std::vector<std::string>> steps;
        for (const std::string& frame : rig.port.Frames) {
            if (frame == "step")
                steps.emplace_back();
            else if (!steps.empty())
                steps.back().push_back(frame);
        }
        ASSERT_EQ(steps.size(), 24u);
        int commands = 0;
        int sinceCommand = 3;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::vector<std::string>& sent = steps[i];
            ASSERT_FALSE(sent.empty()) << "step " << i << " sent nothing";
            EXPECT_EQ(sent.back(), Query(static_cast<int>((i + 1) % 3) + 1)) << "step " << i;
            if (sent.size() == 1) {
                ++sinceCommand;
                continue;
            }
            ++commands;
            EXPECT_GE(sinceCommand, 3) << "step " << i << ": a command before every stand was queried";
            sinceCommand = 1;
        }
        EXPECT_EQ(commands, 8) << "one command a round of three stands";
    }
}

// Held back by the doors' rule, a take is replaced by the newer one asked for; the operator's
// own command and an Abort from anyone run at the very next step all the same.
TEST_F(PollCycleTest, WhileADoorsTakeWaitsTheNewestRunsAndTheOperatorAndAbortGoFirst) {
    const struct {
        const char* name;
        StandCommand command;
        CommandSource source;
        Frames sent;  // at the step right after a door's take
    } cases[] = {
        {"a newer door take waits too", StandCommand::RunOrderTake, CommandSource::Remote, {Query(3)}},
        {"the operator's Take",
         StandCommand::Take,
         CommandSource::Operator,
         {Height(1, 0), Height(2, 0), Height(3, 0)}},
        {"the operator's Home", StandCommand::Home, CommandSource::Operator, {Home(1), Home(2), Home(3)}},
        {"Abort from the remote", StandCommand::Abort, CommandSource::Remote, {Abort(1), Abort(2), Abort(3), Query(3)}},
        {"Abort from the teleprompter",
         StandCommand::Abort,
         CommandSource::Teleprompter,
         {Abort(1), Abort(2), Abort(3), Query(3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordedCycle rig;
        rig.cycle.SetStandsDisplayed(3);
        rig.cycle.ResetPollStand();
        rig.cycle.StartComms(true);
        rig.cycle.QueryTimeTimer();
        ASSERT_TRUE(rig.cycle.RequestCommand(StandCommand::DatabaseTake, CommandSource::Remote));
        rig.cycle.Comms1ReceiveData(HeightReply(1, 0).c_str(), 11);
        ASSERT_TRUE(Logged(rig.log, "take:database local"));
        rig.port.Frames.clear();
        rig.log.clear();

        ASSERT_TRUE(rig.cycle.RequestCommand(StandCommand::DatabaseTake, CommandSource::Remote));
        ASSERT_TRUE(rig.cycle.RequestCommand(c.command, c.source));
        rig.cycle.Comms1ReceiveData(HeightReply(2, 0).c_str(), 11);
        EXPECT_EQ(rig.port.Frames, c.sent);
        EXPECT_FALSE(Logged(rig.log, "take:database local")) << "the replaced take ran";
        if (c.command != StandCommand::RunOrderTake) continue;
        // The newest door take runs once stands 3 and 1 have been asked too, and alone.
        rig.port.Frames.clear();
        rig.cycle.Comms1ReceiveData(HeightReply(3, 0).c_str(), 11);
        EXPECT_FALSE(Logged(rig.log, "take:run order"));
        rig.cycle.Comms1ReceiveData(HeightReply(1, 0).c_str(), 11);
        EXPECT_TRUE(Logged(rig.log, "take:run order"));
        EXPECT_FALSE(Logged(rig.log, "take:database local"));
        EXPECT_EQ(rig.port.Frames, (Frames{Query(1), Query(2)}));
    }
}

}  // namespace
}  // namespace lecterna
