// TComm32's wait for a device that went away: a ports/ entry placed while the watch is
// still setting itself up must still end the wait.
#include "Comm32.h"
#include "CommTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace lecterna {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class Comm32DeviceWatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Data + "ports");
        Comm.OnDeviceReturned = [this] { ++Returns; };
        Comm.PrepareLine("COM3");
    }

    // Waits for the device to be reported back, draining as the owner's thread would.
    bool ReturnReported() {
        return Events.Wait([this] { return Returns > 0; }, 3s) && Returns == 1;
    }

    test::TempFolder Folder;
    const std::string Data = Folder.Path() + "/";
    const std::string Link = Data + "ports/COM3";
    PtyPair Pty;
    TComm32 Comm{Data};
    CommRecorder Events{Comm};
    int Returns = 0;
};

// The link lands at every moment of the watch's start, from before its thread runs to after
// its watches are in place; each time the wait ends once, and the port then opens. With
// WholeFolder the ports/ folder itself is made then too (the watch starts one folder up).
class Comm32DeviceWatchStart : public Comm32DeviceWatch, public ::testing::WithParamInterface<bool> {};

TEST_P(Comm32DeviceWatchStart, ALinkPlacedAsTheWatchStartsEndsTheWait) {
    const bool wholeFolder = GetParam();
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(Link);
        if (wholeFolder) std::filesystem::remove(Data + "ports");
        Returns = 0;
        Comm.AwaitDevice(true);
        ASSERT_TRUE(Comm.AwaitingDevice());
        // Spread over the first couple of hundred microseconds, where the set-up happens.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 200);
        while (std::chrono::steady_clock::now() < until) {}
        if (wholeFolder) std::filesystem::create_directory(Data + "ports");
        std::filesystem::create_symlink(Pty.SlavePath, Link);
        ASSERT_TRUE(ReturnReported()) << "the wait did not end";
        EXPECT_FALSE(Comm.AwaitingDevice());
        ASSERT_TRUE(Comm.StartComm());
        Comm.StopComm();
    }
}

INSTANTIATE_TEST_SUITE_P(Places, Comm32DeviceWatchStart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WholeFolder" : "EntryOnly"; });

// A watch started without a look at once waits for a change, and a later link is one.
TEST_F(Comm32DeviceWatch, WithoutALookAtOnceOnlyAChangeEndsTheWait) {
    std::filesystem::create_symlink(Pty.SlavePath, Link);
    Comm.AwaitDevice(false);
    Comm.WaitNotifications(200ms);
    EXPECT_EQ(Comm.DrainNotifications(), 0u) << "a device already there was reported without a change";
    EXPECT_TRUE(Comm.AwaitingDevice());

    std::filesystem::remove(Link);
    std::filesystem::create_symlink(Pty.SlavePath, Link);
    EXPECT_TRUE(ReturnReported());
}

}  // namespace
}  // namespace lecterna
