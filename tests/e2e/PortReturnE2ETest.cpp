// The line comes back after every replug, however the ports/ link is replaced and however
// long the device refuses to open, and the port's error box is up at most once while the
// line comes and goes under it. The poll cycle and the real TComm32 against simulators on
// pseudo-terminals; each replug starts a new simulator and stops the old one, as a
// controller unplugged and plugged in again. Waits are bounded waits on conditions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AsNobody.h"
#include "PollLineRig.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;
using test::PollLineRig;

// Counts the core's log lines of lost lines and refused opens, and runs an act on a refused
// open right as it is logged: inside the open that failed, before the program has gone back
// to watching.
class OpenRefusalHook {
public:
    OpenRefusalHook()
        : FOld(SetCoreLogSink([this](const std::string& line) {
              std::function<void()> act;
              {
                  std::lock_guard<std::mutex> lock(FLock);
                  Lines.push_back(line);
                  if (line.find("hung up") != std::string::npos) ++Losses;
                  if (line.find("does not open") == std::string::npos) return;
                  ++Refusals;
                  act = std::exchange(Act, nullptr);
              }
              if (act) act();
          })) {}
    ~OpenRefusalHook() { SetCoreLogSink(FOld); }
    OpenRefusalHook(const OpenRefusalHook&) = delete;
    OpenRefusalHook& operator=(const OpenRefusalHook&) = delete;

    int RefusalCount() {
        std::lock_guard<std::mutex> lock(FLock);
        return Refusals;
    }
    int LossCount() {
        std::lock_guard<std::mutex> lock(FLock);
        return Losses;
    }
    void OnNextRefusal(std::function<void()> act) {
        std::lock_guard<std::mutex> lock(FLock);
        Act = std::move(act);
    }

private:
    std::mutex FLock;
    std::vector<std::string> Lines;
    int Refusals = 0;
    int Losses = 0;
    std::function<void()> Act;
    CoreLogSink FOld;
};

// When the new link lands in a replug.
enum class Landing {
    Plain,           // rm and ln -s while the program waits for the device
    BeforeTheWatch,  // the device was reported back, the link is replaced again before the
                     // program opens it: the open fails, and ln -s lands while that failure
                     // is logged, before the program watches again
    AfterTheWatch,   // as BeforeTheWatch, but ln -s lands once the program watches again
};

class PortReturn : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(rig.folder.File("ports"));
        FLine = Started();
        ASSERT_NE(FLine, nullptr);
        ASSERT_TRUE(Link(FLine->PortPath()));
        rig.cycle.StartComms(true);
        ASSERT_TRUE(rig.cycle.CommsOpen());
        ASSERT_TRUE(Polled(*FLine));
    }

    static std::unique_ptr<standsim::StandSimulator> Started() {
        standsim::StandSimConfig config;
        config.Stands.StandsPresent = 1;
        config.Stands.Speed = 0;
        auto simulator = std::make_unique<standsim::StandSimulator>(config);
        std::string error;
        if (!simulator->Start(error)) {
            ADD_FAILURE() << "the simulator did not start: " << error;
            return nullptr;
        }
        return simulator;
    }

    bool Link(const std::string& target) { return ::symlink(target.c_str(), PortLink.c_str()) == 0; }
    bool Unlink() { return ::unlink(PortLink.c_str()) == 0; }

    // The port open and the controller polled on it: a tick's query and the one its answer
    // leads to are seen on the line, and the stand is on line.
    ::testing::AssertionResult Polled(standsim::StandSimulator& line) {
        if (!rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, 10s))
            return ::testing::AssertionFailure() << "the port did not open again";
        const std::size_t before = line.FramesReceived();
        rig.Tick();
        if (!rig.PumpUntil([&] { return line.FramesReceived() >= before + 2 && rig.Stand(0).Online; }, 10s))
            return ::testing::AssertionFailure() << "the port opened but no polls reached the controller";
        return ::testing::AssertionSuccess();
    }

    // The old controller goes away while its replacement is already there (so the two never
    // share a terminal number), and the program notices the hang-up.
    ::testing::AssertionResult Unplug() {
        FNext = Started();
        if (!FNext) return ::testing::AssertionFailure() << "no new simulator";
        const int losses = Hook.LossCount();
        // The old terminal's number stays taken until the new link is in place: under a
        // parallel test run another program's terminal would otherwise turn up under the
        // name the old link still gives, and the port would open that.
        ReleaseOldNumber();
        FHeldOld = FLine->TakeHeldSlave();
        FLine.reset();
        // Under a box that is up, this pump may run much more before the loss is counted.
        if (!rig.PumpUntil([&] { return Hook.LossCount() > losses; }, 10s))
            return ::testing::AssertionFailure() << "the hang-up was not noticed";
        return ::testing::AssertionSuccess();
    }

    // ports/COM3 replaced by a link to the new controller, rm then ln -s, and polling resumes.
    ::testing::AssertionResult Plug(Landing landing) {
        const std::string target = FNext->PortPath();
        if (!Unlink()) return ::testing::AssertionFailure() << "no link to remove";
        if (landing != Landing::Plain) {
            if (!Link(target)) return ::testing::AssertionFailure() << "ln -s failed";
            if (!rig.comm.WaitNotifications(10s))
                return ::testing::AssertionFailure() << "the new link was not reported";
            if (!Unlink()) return ::testing::AssertionFailure() << "no link to remove";
            const int refusals = Hook.RefusalCount();
            bool landed = false;
            if (landing == Landing::BeforeTheWatch) Hook.OnNextRefusal([&] { landed = Link(target); });
            rig.comm.DrainNotifications();
            // A link that lands while the refusal is logged is a device that has not refused:
            // the port may already be open on it when the drain ends.
            const bool failed =
                Hook.RefusalCount() == refusals + 1 && (landing == Landing::BeforeTheWatch || !rig.cycle.CommsOpen());
            Hook.OnNextRefusal(nullptr);
            if (!failed) return ::testing::AssertionFailure() << "the open without a link did not fail";
            if (landing == Landing::AfterTheWatch) landed = Link(target);
            if (!landed) return ::testing::AssertionFailure() << "ln -s failed";
        } else if (!Link(target)) {
            return ::testing::AssertionFailure() << "ln -s failed";
        }
        FLine = std::move(FNext);
        ::testing::AssertionResult polled = Polled(*FLine);
        ReleaseOldNumber();
        return polled;
    }

    void ReleaseOldNumber() {
        if (FHeldOld >= 0) ::close(FHeldOld);
        FHeldOld = -1;
    }
    void TearDown() override { ReleaseOldNumber(); }

    OpenRefusalHook Hook;
    PollLineRig rig{1};
    const std::string PortLink = rig.folder.File("ports/COM" + std::to_string(PollLineRig::kPort));
    std::unique_ptr<standsim::StandSimulator> FLine;  // the controller on the line
    std::unique_ptr<standsim::StandSimulator> FNext;  // the one plugged in next
    int FHeldOld = -1;                                // the unplugged terminal's slave
};

// A hundred replugs, each link replaced non-atomically and landing at each of the moments in
// turn, all while the box of the first hang-up waits for the operator. Polling resumes every
// time, and no second box goes up; once the operator has closed it, the next loss shows one.
TEST_F(PortReturn, AHundredReplugsUnderOneBoxEachComeBack) {
    constexpr int kReplugs = 100;
    const Landing landings[] = {Landing::BeforeTheWatch, Landing::Plain, Landing::AfterTheWatch};
    int depth = 0;
    int deepest = 0;
    int replugged = 0;
    ::testing::AssertionResult failure = ::testing::AssertionSuccess();
    rig.prompt.WhileErrorShown = [&] {
        deepest = std::max(deepest, ++depth);
        if (depth == 1) {
            for (; replugged < kReplugs; ++replugged) {
                if (replugged > 0) failure = Unplug();
                if (failure) failure = Plug(landings[replugged % 3]);
                if (!failure) {
                    failure << " (replug " << replugged + 1 << ")";
                    break;
                }
            }
        }
        --depth;
    };
    ASSERT_TRUE(Unplug());
    EXPECT_TRUE(failure);
    EXPECT_EQ(replugged, kReplugs);
    EXPECT_EQ(deepest, 1) << "a box went up over the box already up";
    EXPECT_EQ(rig.prompt.Errors.size(), 1u);

    rig.prompt.WhileErrorShown = nullptr;
    ASSERT_TRUE(Unplug());
    EXPECT_EQ(rig.prompt.Errors.size(), 2u) << "the loss after the box was closed showed none";
    EXPECT_TRUE(Plug(Landing::Plain));
}

// While the box is up the line returns, is lost again, and then fails to open after a line
// error: none of it puts up another box. The port that failed to open after the line error
// is watched too, and comes back once its link does.
TEST_F(PortReturn, HangUpsAndFailedOpensUnderTheBoxPutUpNoOther) {
    ::testing::AssertionResult failure = ::testing::AssertionSuccess();
    int shown = 0;
    rig.prompt.WhileErrorShown = [&] {
        if (++shown > 1) return;
        failure = Plug(Landing::Plain);
        if (failure) failure = Unplug();
        if (failure) failure = Plug(Landing::Plain);
        if (!failure) return;
        Unlink();
        rig.cycle.Comms1ReceiveError("RX Error: BREAK: EvtMask = 16", 29);
        if (rig.cycle.CommsOpen()) failure = ::testing::AssertionFailure() << "the port opened without its link";
    };
    ASSERT_TRUE(Unplug());
    EXPECT_TRUE(failure);
    EXPECT_EQ(rig.prompt.Errors, std::vector<std::string>{"Port 3"}) << "boxes went up over the box already up";

    ASSERT_TRUE(Link(FLine->PortPath()));
    EXPECT_TRUE(Polled(*FLine)) << "the port that failed after a line error was not watched";
}

// A node that is there but refuses to open (mode 000, as before udev has set its rights)
// and then opens. As a user other than root, who would open it whatever its mode: the whole
// run is one forked child as nobody, which reports how far it got in its exit code.
class RefusingNode : public ::testing::TestWithParam<bool> {};

enum RefusingNodeStep : int {
    kReturned = 0,
    kNoController = 1,
    kFirstOpen = 2,
    kNoRefusal = 3,
    kNotBack = 4,
    kNotPolled = 5,
    kNoLoss = 6,
};

int RunRefusingNode(bool rightsBeforeTheWatch) {
    OpenRefusalHook hook;
    PollLineRig rig(1);
    const std::string link = rig.folder.File("ports/COM" + std::to_string(PollLineRig::kPort));
    standsim::StandSimConfig config;
    config.Stands.StandsPresent = 1;
    config.Stands.Speed = 0;
    std::string error;
    auto first = std::make_unique<standsim::StandSimulator>(config);
    auto second = std::make_unique<standsim::StandSimulator>(config);
    if (!first->Start(error) || !second->Start(error)) return kNoController;
    std::error_code made;
    std::filesystem::create_directories(rig.folder.File("ports"), made);
    if (::symlink(first->PortPath().c_str(), link.c_str()) != 0) return kNoController;
    rig.cycle.StartComms(true);
    if (!rig.cycle.CommsOpen()) return kFirstOpen;

    // The new node is there before its rights are.
    const std::string node = second->PortPath();
    if (::chmod(node.c_str(), 0) != 0) return kNoController;
    first.reset();
    if (!rig.PumpUntil([&] { return hook.LossCount() > 0; }, 10s)) return kNoLoss;
    bool granted = false;
    if (rightsBeforeTheWatch) hook.OnNextRefusal([&] { granted = ::chmod(node.c_str(), 0600) == 0; });
    ::unlink(link.c_str());
    if (::symlink(node.c_str(), link.c_str()) != 0) return kNoController;
    if (!rig.PumpUntil([&] { return hook.RefusalCount() > 0; }, 10s)) return kNoRefusal;
    if (!rightsBeforeTheWatch) granted = ::chmod(node.c_str(), 0600) == 0;
    if (!granted) return kNoController;

    if (!rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, 10s)) return kNotBack;
    const std::size_t before = second->FramesReceived();
    rig.Tick();
    if (!rig.PumpUntil([&] { return second->FramesReceived() >= before + 2 && rig.Stand(0).Online; }, 10s))
        return kNotPolled;
    return kReturned;
}

TEST_P(RefusingNode, OpensOnceItsRightsAreSet) {
    const bool rightsBeforeTheWatch = GetParam();
    const int result = test::RunAsNobody([rightsBeforeTheWatch] { return RunRefusingNode(rightsBeforeTheWatch); });
    ASSERT_NE(result, test::kAsNobodySetupFailed) << "cannot become nobody";
    EXPECT_NE(result, kNoRefusal) << "the node with mode 000 opened";
    EXPECT_NE(result, kNotBack) << "the port did not open once the node's rights were set";
    EXPECT_EQ(result, kReturned);
}

INSTANTIATE_TEST_SUITE_P(Moments, RefusingNode, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RightsBeforeTheWatch" : "RightsWhileWatched"; });

}  // namespace
}  // namespace lecterna
