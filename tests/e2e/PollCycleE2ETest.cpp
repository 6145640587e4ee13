// The poll cycle's main paths over a real pseudo-terminal: the real serial port component
// against the stand controller simulator. Waits are bounded waits on conditions; the 500 ms
// timer is ticked by hand so that no result depends on the machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PollLineRig.h"

#include <sys/resource.h>
#include "stands/Protocol.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;
using test::PollLineRig;
using Frames = std::vector<std::string>;

// What the simulator logs for a frame the program built: the text between "*" and CR LF.
std::string OnLine(const std::string& frame) { return frame.substr(1, frame.size() - 3); }

standsim::StandSimConfig Controller(std::vector<int> heights, int present = 8) {
    standsim::StandSimConfig config;
    config.Stands.StandsPresent = present;
    config.Stands.Speed = 0;  // stands reach their targets at once
    for (std::size_t i = 0; i < heights.size(); ++i)
        config.Stands.StartCounts[i] = static_cast<unsigned>(heights[i] * 94);
    return config;
}

bool Contains(const Frames& frames, const std::string& frame) {
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

class PollCycleLine : public ::testing::Test {
protected:
    void Start(PollLineRig& rig, const standsim::StandSimConfig& config) {
        std::string error;
        ASSERT_TRUE(rig.StartSimulator(config, error)) << error;
        rig.cycle.StartComms(true);
        ASSERT_TRUE(rig.cycle.CommsOpen()) << "the simulated port did not open";
        rig.Tick();  // the first tick after start-up
    }
    static bool HeightsAre(PollLineRig& rig, const std::vector<int>& heights) {
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const TStandRecord& stand = rig.Stand(static_cast<int>(i));
            if (!stand.Online || stand.ActualHeight != heights[i]) return false;
        }
        return true;
    }
    static void ExpectWellFormed(const Frames& frames) {
        for (const std::string& frame : frames)
            EXPECT_EQ(frame.find_first_of(' '), std::string::npos) << "simulator noted: " << frame;
    }
};

TEST_F(PollCycleLine, AnsweringStandsArePolledInTurnWithoutTicks) {
    PollLineRig rig(3);
    Start(rig, Controller({10, 20, 30}));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.LineFrames().size() >= 7; }));
    EXPECT_TRUE(HeightsAre(rig, {10, 20, 30}));
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(rig.Stand(n).TargetHeight, 10 * (n + 1));
        EXPECT_EQ(rig.Stand(n).LevelText, std::to_string(10 * (n + 1)));
    }
    const Frames frames = rig.LineFrames();
    const Frames expected = {OnLine(BuildQueryFrame(1)), OnLine(BuildQueryFrame(2)), OnLine(BuildQueryFrame(3)),
                             OnLine(BuildQueryFrame(1)), OnLine(BuildQueryFrame(2)), OnLine(BuildQueryFrame(3)),
                             OnLine(BuildQueryFrame(1))};
    EXPECT_EQ(Frames(frames.begin(), frames.begin() + 7), expected);
    ExpectWellFormed(frames);
}

TEST_F(PollCycleLine, SilentStandGoesOffLineAtTheTickAndTheCycleMovesOn) {
    PollLineRig rig(3);
    auto config = Controller({10, 20, 30});
    config.Stands.Silent = {2};
    Start(rig, config);
    const std::string query2 = OnLine(BuildQueryFrame(2));
    ASSERT_TRUE(rig.PumpUntil([&] { return Contains(rig.LineFrames(), query2); }));
    EXPECT_TRUE(rig.Stand(0).Online);
    EXPECT_TRUE(rig.cycle.AwaitingReply());
    EXPECT_EQ(rig.cycle.PollStand(), 1);
    rig.log.clear();

    rig.Tick();  // 500 ms without a reply
    EXPECT_FALSE(rig.Stand(1).Online);
    EXPECT_TRUE(std::find(rig.log.begin(), rig.log.end(), "display:look 1") != rig.log.end());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Stand(2).Online; }));
    EXPECT_EQ(rig.Stand(2).ActualHeight, 30);
    EXPECT_FALSE(rig.Stand(1).Online);
}

TEST_F(PollCycleLine, NoHeightAnswerMovesOnWithoutWaitingForTheTimer) {
    PollLineRig rig(3);
    auto config = Controller({10, 20, 30});
    config.Stands.AnswerB = {2};
    Start(rig, config);
    // Only the first tick: stand 3 is reached because "B" ran the time-out step at once.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Stand(2).Online; }));
    EXPECT_FALSE(rig.Stand(1).Online);
    EXPECT_TRUE(HeightsAre(rig, {10}));
    EXPECT_TRUE(std::find(rig.log.begin(), rig.log.end(), "display:look 1") != rig.log.end());
}

TEST_F(PollCycleLine, TakeSendsTheLevelTextsAndTheStandsReportThem) {
    PollLineRig rig(3);
    Start(rig, Controller({0, 0, 0}));
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {0, 0, 0}); }));
    rig.Stand(0).LevelText = "50";
    rig.Stand(1).LevelText = " 32 ";
    rig.Stand(2).LevelText = "99";
    rig.cycle.TakeBtnClick();
    // The take runs in the step after the next reply; the tick after it polls again.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.cycle.PendingCommand() == StandCommand::None; }));
    EXPECT_FALSE(rig.cycle.AwaitingReply());
    rig.Tick();
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {50, 32, 99}); }));
    const Frames frames = rig.LineFrames();
    EXPECT_TRUE(Contains(frames, "1A125C4D"));
    EXPECT_TRUE(Contains(frames, OnLine(BuildHeightFrame(2, 32, 94))));
    EXPECT_TRUE(Contains(frames, OnLine(BuildHeightFrame(3, 99, 94))));
    ExpectWellFormed(frames);
    EXPECT_EQ(rig.display.CurrentSpeaker, "");
}

TEST_F(PollCycleLine, HomeSendsEveryDisplayedStandToTheBottom) {
    PollLineRig rig(2);
    Start(rig, Controller({40, 60, 80}));
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {40, 60}); }));
    rig.cycle.HomeBtnClick();
    EXPECT_EQ(rig.Stand(0).LevelText, "0");
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.cycle.PendingCommand() == StandCommand::None; }));
    rig.Tick();
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {0, 0}); }));
    const Frames frames = rig.LineFrames();
    EXPECT_TRUE(Contains(frames, "1L00003D"));
    EXPECT_TRUE(Contains(frames, "2L00003E"));
    EXPECT_FALSE(Contains(frames, "3L00003F"));
    EXPECT_EQ(rig.Stand(0).TargetHeight, 40);
}

TEST_F(PollCycleLine, DatabaseTakeWaitsForThePortAndRunsOnceItOpens) {
    PollLineRig rig(2);
    rig.cycle.StartComms(true);
    ASSERT_FALSE(rig.cycle.CommsOpen());
    EXPECT_EQ(rig.prompt.Errors, std::vector<std::string>{"Port 3"});
    rig.cycle.SetPendingCommand(StandCommand::DatabaseTake);
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(rig.cycle.PendingCommand(), StandCommand::DatabaseTake);

    rig.takes.DatabaseTake = [&rig](bool) {
        const std::uint8_t heights[] = {25, 26, 27};  // stand 3 is not in use
        rig.cycle.MoveStandsTo(heights, {.AllStands = false, .Send = true, .ShowAsActual = false});
    };
    std::string error;
    ASSERT_TRUE(rig.StartSimulator(Controller({5, 5}), error)) << error;
    rig.cycle.StartComms(true);
    ASSERT_TRUE(rig.cycle.CommsOpen());
    rig.Tick();  // the take step: no query
    EXPECT_EQ(rig.cycle.PendingCommand(), StandCommand::None);
    rig.Tick();  // the next tick queries again
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {25, 26}); }));
    const Frames frames = rig.LineFrames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], OnLine(BuildHeightFrame(1, 25, 94)));
    EXPECT_EQ(frames[1], OnLine(BuildHeightFrame(2, 26, 94)));
}

TEST_F(PollCycleLine, SplitNoisyRepliesDecodeAsWhole) {
    PollLineRig rig(4);
    auto config = Controller({11, 22, 33, 44});
    config.NoiseBytes = 7;
    config.SplitBytes = 3;
    config.SplitGap = std::chrono::milliseconds(30);
    Start(rig, config);
    // A zero byte among the noise ends a chunk's text, losing that reply; the timer then
    // moves the cycle on, so this test lets it tick.
    ASSERT_TRUE(rig.RunUntil([&] { return HeightsAre(rig, {11, 22, 33, 44}); }));
    const int reports = rig.chunks;
    ASSERT_TRUE(rig.RunUntil([&] { return rig.chunks >= reports + 12; }));
    for (int n = 0; n < 4; ++n) EXPECT_EQ(rig.Stand(n).ActualHeight, 11 * (n + 1)) << n;
}

TEST_F(PollCycleLine, LineErrorRestartReopensTheSamePort) {
    PollLineRig rig(2);
    Start(rig, Controller({15, 16}));
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {15, 16}); }));

    rig.cycle.Comms1ReceiveError("RX Error: FRAMING: EvtMask = 8", 30);
    EXPECT_EQ(rig.pump.Runs, 1);
    ASSERT_TRUE(rig.cycle.CommsOpen());
    EXPECT_TRUE(rig.prompt.Errors.empty());
    // A query whose reply was lost in the restart costs one tick.
    const std::size_t before = rig.LineFrames().size();
    rig.Tick();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.LineFrames().size() >= before + 4; }));
    EXPECT_TRUE(HeightsAre(rig, {15, 16}));

    rig.UnlinkPort();
    rig.cycle.Comms1ReceiveError("RX Error: BREAK: EvtMask = 16", 29);
    EXPECT_FALSE(rig.cycle.CommsOpen());
    EXPECT_EQ(rig.prompt.Errors, std::vector<std::string>{"Port 3"});
}

// CPU time of the whole process (every thread), for "nothing runs while waiting".
std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The simulator stops mid-run (as an adapter pulled would): the port closes with its message
// once and the stands go off line; nothing runs while the device is away; once it is started
// again on the same link, the port reopens by itself and heights come back within a second.
TEST_F(PollCycleLine, AVanishedDeviceClosesThePortAndItReopensWhenTheDeviceReturns) {
    PollLineRig rig(2);
    Start(rig, Controller({15, 16}));
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {15, 16}); }));

    rig.StopSimulator();
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.cycle.CommsOpen(); }, 5s)) << "the hang-up was not noticed";
    EXPECT_EQ(rig.prompt.Errors, std::vector<std::string>{"Port 3"});
    EXPECT_TRUE(rig.comm.AwaitingDevice());
    rig.Tick();
    rig.Tick();
    rig.Tick();
    EXPECT_FALSE(rig.Stand(0).Online || rig.Stand(1).Online) << "stands stay on line without a port";

    // A second away: the process uses next to no processor time meanwhile.
    const auto cpuBefore = ProcessCpuTime();
    EXPECT_FALSE(rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, 1s));
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms) << "something spins while the device is away";

    std::string error;
    ASSERT_TRUE(rig.StartSimulator(Controller({21, 22}), error)) << error;
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, 5s)) << "the port did not reopen";
    rig.Tick();
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {21, 22}); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - back, 1s);
    EXPECT_EQ(rig.prompt.Errors.size(), 1u) << "the message is shown once per loss";
    EXPECT_FALSE(rig.comm.AwaitingDevice());
}

// Nobody answers the message: the device returns while it is still up, and the line comes
// back all the same, under the message box's own event loop.
TEST_F(PollCycleLine, TheLineComesBackWhileTheMessageIsStillUp) {
    PollLineRig rig(1);
    Start(rig, Controller({15}));
    ASSERT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {15}); }));
    bool reopenedUnderMessage = false;
    rig.prompt.WhileErrorShown = [&] {
        EXPECT_TRUE(rig.comm.AwaitingDevice()) << "the device is not watched while the message is up";
        std::string error;
        ASSERT_TRUE(rig.StartSimulator(Controller({18}), error)) << error;
        reopenedUnderMessage = rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, 5s);
    };
    rig.StopSimulator();
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.prompt.Errors.empty(); }, 5s)) << "the hang-up was not noticed";
    EXPECT_TRUE(reopenedUnderMessage) << "the port waited for the operator to close the message";
    rig.Tick();
    EXPECT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {18}); }, 5s));
}

// A manual restart (Setup's OK) while the port waits for its device ends the wait.
TEST_F(PollCycleLine, AManualStartEndsTheWaitForTheDevice) {
    PollLineRig rig(1);
    Start(rig, Controller({15}));
    rig.StopSimulator();
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.cycle.CommsOpen(); }, 5s));
    ASSERT_TRUE(rig.comm.AwaitingDevice());
    std::string error;
    ASSERT_TRUE(rig.StartSimulator(Controller({17}), error)) << error;
    rig.cycle.StopComms();
    rig.cycle.StartComms(true);
    EXPECT_TRUE(rig.cycle.CommsOpen());
    EXPECT_FALSE(rig.comm.AwaitingDevice());
    rig.Tick();
    EXPECT_TRUE(rig.PumpUntil([&] { return HeightsAre(rig, {17}); }, 5s));
}

}  // namespace
}  // namespace lecterna
