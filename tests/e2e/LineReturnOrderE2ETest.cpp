// The line comes back after a hang-up whatever order the node, the ports/ link, a link in
// its chain and the ports/ folder go and come back in. Each row is a short script of such
// events played against the poll cycle and the real TComm32, with a simulator on a real
// pseudo-terminal; the program gets to run between the events, as a second between the
// steps of a replug would let it. Rows that need the new terminal under the old number
// close the old one first and are skipped when the kernel hands out another number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Comm32.h"
#include "CommTestSupport.h"
#include "PollLineRig.h"
#include "PortLink.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;
using test::PollLineRig;

enum class Event {
    CloseNode,        // the controller's terminal goes away, both ends closed
    NodeSameNumber,   // a new terminal comes up under the number the old one had
    NodeOtherNumber,  // a new terminal comes up under another number
    RemoveLink,       // rm ports/COM3
    PlaceLink,        // ln -s <node> ports/COM3 (after a removal)
    ReplaceLink,      // ln -sf <node> ports/COM3: a new link renamed over the old one
    RemoveChainLink,  // the by-id link that ports/COM3 names goes
    PlaceChainLink,   // ... and comes back, naming the node there now
    RemovePortsFolder,
    MakePortsFolder,
    AtOnce,  // the next event follows before the program has had a chance to run
};

struct Order {
    const char* Name;
    bool Chain;  // ports/COM3 names a by-id link, which names the node
    std::vector<Event> Events;
};

using enum Event;

const Order kOrders[] = {
    {"SameNumberLinkLeftAlone", false, {CloseNode, NodeSameNumber}},
    {"SameNumberThenLinkRemovedAndMade", false, {CloseNode, NodeSameNumber, RemoveLink, PlaceLink}},
    {"SameNumberThenLinkReplaced", false, {CloseNode, NodeSameNumber, ReplaceLink}},
    {"LinkRemovedThenSameNumberThenLink", false, {CloseNode, RemoveLink, NodeSameNumber, PlaceLink}},
    {"LinkReplacedBeforeTheNodeComesLate", false, {CloseNode, ReplaceLink, NodeSameNumber}},
    {"OtherNumberThenLinkReplaced", false, {CloseNode, NodeOtherNumber, ReplaceLink}},
    {"OtherNumberThenLinkRemovedAndMade", false, {CloseNode, NodeOtherNumber, RemoveLink, PlaceLink}},
    {"LinkRemovedThenOtherNumberThenLink", false, {CloseNode, RemoveLink, NodeOtherNumber, PlaceLink}},
    {"FolderRemovedThenSameNumberThenFolderAndLink",
     false,
     {CloseNode, RemovePortsFolder, NodeSameNumber, MakePortsFolder, PlaceLink}},
    {"SameNumberThenFolderRemovedAndMade",
     false,
     {CloseNode, NodeSameNumber, RemovePortsFolder, MakePortsFolder, PlaceLink}},
    {"FolderRemovedAndMadeThenOtherNumber",
     false,
     {CloseNode, RemovePortsFolder, MakePortsFolder, NodeOtherNumber, PlaceLink}},
    {"ChainLinkGoesAndComesBackWithTheSameNumber", true, {CloseNode, RemoveChainLink, NodeSameNumber, PlaceChainLink}},
    {"ChainLinkComesBackAfterTheSameNumber", true, {CloseNode, NodeSameNumber, RemoveChainLink, PlaceChainLink}},
    {"ChainLinkComesBackWithAnotherNumber", true, {CloseNode, RemoveChainLink, NodeOtherNumber, PlaceChainLink}},
    {"ChainLeftAloneSameNumber", true, {CloseNode, NodeSameNumber}},
    // A busy machine: the node's return and the link's removal reach the watch together.
    {"SameNumberAndLinkRemovedAtOnceThenMade", false, {CloseNode, NodeSameNumber, AtOnce, RemoveLink, PlaceLink}},
    {"OtherNumberAndLinkReplacedAtOnce", false, {CloseNode, NodeOtherNumber, AtOnce, ReplaceLink}},
    {"FolderRemovedAndMadeAtOnce",
     false,
     {CloseNode, RemovePortsFolder, AtOnce, MakePortsFolder, NodeSameNumber, PlaceLink}},
};

// Counts the log's lines of lost lines and keeps every line for the failure message.
class LogTap {
public:
    LogTap()
        : FOld(SetCoreLogSink([this](const std::string& line) {
              std::lock_guard<std::mutex> lock(FLock);
              FLines.push_back(line);
              if (line.find("hung up") != std::string::npos) ++FLosses;
          })) {}
    ~LogTap() { SetCoreLogSink(FOld); }
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    int Losses() {
        std::lock_guard<std::mutex> lock(FLock);
        return FLosses;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(FLock);
        return FLines;
    }
    std::string Text() {
        std::string all;
        for (const std::string& line : Lines()) all += "  " + line + "\n";
        return all;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
    int FLosses = 0;
    CoreLogSink FOld;
};

class LineReturnOrder : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        // COM1: where the ports/ entry is missing the name falls back to /dev/ttyS0, which
        // most machines have and which opens without a controller behind it.
        rig.cycle.SetComPortNumber(1);
        FLine = Started();
        ASSERT_NE(FLine, nullptr);
        FNode = FLine->PortPath();
        std::string error;
        if (GetParam().Chain) {
            ASSERT_TRUE(standsim::PlacePortLink(ChainLink, FLine->PortPath(), error)) << error;
        }
        ASSERT_TRUE(standsim::PlacePortLink(PortLink, LinkTarget(), error)) << error;
        rig.cycle.StartComms(true);
        ASSERT_TRUE(rig.cycle.CommsOpen());
        ASSERT_TRUE(Polled(5s));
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

    // What ports/COM3 names: the by-id link of a chain, else the node itself.
    std::string LinkTarget() const { return GetParam().Chain ? ChainLink : FNode; }

    // Open, and a tick's query and the query its answer leads to reach the controller.
    ::testing::AssertionResult Polled(std::chrono::milliseconds openWithin) {
        FNode = FLine->PortPath();
        if (!rig.PumpUntil([&] { return rig.cycle.CommsOpen(); }, openWithin))
            return ::testing::AssertionFailure() << "the port did not open again";
        const std::size_t before = FLine->FramesReceived();
        rig.Tick();
        if (!rig.PumpUntil([&] { return FLine->FramesReceived() >= before + 2 && rig.Stand(0).Online; }, 10s))
            return ::testing::AssertionFailure() << "the port opened but no polls reached the controller";
        return ::testing::AssertionSuccess();
    }

    // Lets the program take in what just happened: its events are run until the port is
    // open or the watch sleeps again, and then a little longer.
    void Settle() {
        rig.PumpUntil([&] { return rig.cycle.CommsOpen() || lecterna::testing::ThreadWaitsInPoll("TDeviceWatch"); },
                      2s);
        rig.PumpUntil([] { return false; }, 150ms);
    }

    // Plays one event; false (with a failure or a skip recorded) when the row cannot go on.
    bool Play(Event event) {
        std::error_code error;
        std::string failure;
        switch (event) {
        case CloseNode: {
            const int losses = Log.Losses();
            FClosedNode = FLine->PortPath();
            // Its number stays taken until a new terminal is to have it: no other program's
            // terminal turns up meanwhile under the name the link still gives.
            FHeldOld = FLine->TakeHeldSlave();
            FLine.reset();
            if (!rig.PumpUntil([&] { return Log.Losses() > losses; }, 10s)) {
                ADD_FAILURE() << "the hang-up was not noticed";
                return false;
            }
            return true;
        }
        case NodeSameNumber:
            ReleaseOldNumber();
            FLine = Started();
            if (!FLine) return false;
            if (FLine->PortPath() != FClosedNode) {
                SkipReason = "the kernel gave " + FLine->PortPath() + " instead of " + FClosedNode;
                return false;
            }
            FNode = FLine->PortPath();
            return true;
        case NodeOtherNumber:
            // The old number is still held, so the new terminal gets another.
            FLine = Started();
            if (!FLine) return false;
            if (FLine->PortPath() == FClosedNode) {
                ADD_FAILURE() << "the new terminal has the old number after all";
                return false;
            }
            FNode = FLine->PortPath();
            return true;
        case RemoveLink:
            return std::filesystem::remove(PortLink, error) || Fail("rm " + PortLink);
        case PlaceLink:
            return ::symlink(LinkTarget().c_str(), PortLink.c_str()) == 0 || Fail("ln -s " + PortLink);
        case ReplaceLink:
            return standsim::PlacePortLink(PortLink, LinkTarget(), failure) || Fail(failure);
        case RemoveChainLink:
            return std::filesystem::remove(ChainLink, error) || Fail("rm " + ChainLink);
        case PlaceChainLink:
            return ::symlink(FNode.c_str(), ChainLink.c_str()) == 0 || Fail("ln -s " + ChainLink);
        case RemovePortsFolder:
            return std::filesystem::remove_all(rig.folder.File("ports"), error) > 0 || Fail("rm -r ports");
        case MakePortsFolder:
            return std::filesystem::create_directory(rig.folder.File("ports"), error) || Fail("mkdir ports");
        case AtOnce:
            return true;
        }
        return Fail("no such event");
    }

    void ReleaseOldNumber() {
        if (FHeldOld >= 0) ::close(FHeldOld);
        FHeldOld = -1;
    }
    void TearDown() override { ReleaseOldNumber(); }

    static bool Fail(const std::string& what) {
        ADD_FAILURE() << what << " failed";
        return false;
    }

    LogTap Log;
    PollLineRig rig{1};
    const std::string PortLink = rig.folder.File("ports/COM1");
    const std::string ChainLink = rig.folder.File("by-id/usb-Quorvex_Standlift-if00");
    std::unique_ptr<standsim::StandSimulator> FLine;
    int FHeldOld = -1;  // the closed terminal's slave, holding its number
    bool FAtOnce = false;
    std::string FNode;        // the terminal the controller is on now
    std::string FClosedNode;  // the one it was on before the hang-up
    std::string SkipReason;
};

TEST_P(LineReturnOrder, PollingResumes) {
    for (const Event event : GetParam().Events) {
        // The program runs between two events, unless the row says they come at once.
        if (event == AtOnce) {
            FAtOnce = true;
            continue;
        }
        if (event != GetParam().Events.front() && !std::exchange(FAtOnce, false)) Settle();
        if (Play(event)) continue;
        if (!SkipReason.empty()) GTEST_SKIP() << SkipReason;
        return;
    }
    // However the events fell, the watch never waits longer than its longest back-off.
    const ::testing::AssertionResult back = Polled(TComm32::kLongestRetry + 1s);
    EXPECT_TRUE(back) << "what the program logged:\n" << Log.Text();
}

INSTANTIATE_TEST_SUITE_P(Orders, LineReturnOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace lecterna
