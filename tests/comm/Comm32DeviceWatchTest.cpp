// TComm32's wait for a device that went away: a ports/ entry placed while the watch is
// still setting itself up must still end the wait, and a device that refused to open is
// tried again, on its next change or after a back-off.
#include "Comm32.h"
#include "CommTestSupport.h"
#include "TempFolder.h"

#include "shell/CoreLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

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

// A device that refused to open and then stops refusing without any change a watch could
// see (another program lets go of the port): the watch after the refusal tries it again
// once its back-off has passed, and the port opens.
TEST_F(Comm32DeviceWatch, ADeviceThatRefusedIsTriedAgainWithoutAChange) {
    std::filesystem::create_symlink(Pty.SlavePath, Link);
    TComm32 holder{Data};
    holder.PrepareLine("COM3");
    ASSERT_TRUE(holder.StartComm());
    ASSERT_FALSE(Comm.StartComm()) << "the port held by another component opened";
    Comm.AwaitDevice(false);
    holder.StopComm();
    ASSERT_TRUE(ReturnReported()) << "a device that refused once is never tried again";
    EXPECT_TRUE(Comm.StartComm());
}

// However long the back-off has grown, a change of the entry is looked at at once, and a
// new loss of the line starts from a look at once again. The waits are shorter than the
// longest back-off, so only the change or the loss can end them.
TEST_F(Comm32DeviceWatch, AChangeOrANewLossCutsTheBackOffShort) {
    static_assert(TComm32::kLongestRetry > 3s);
    std::filesystem::create_symlink(Pty.SlavePath, Link);
    for (int refusal = 0; refusal < 8; ++refusal) Comm.AwaitDevice(false);
    ASSERT_TRUE(Events.Wait([] { return ThreadWaitsInPoll("TDeviceWatch"); }, 3s)) << "the watch did not start";
    std::filesystem::remove(Link);
    std::filesystem::create_symlink(Pty.SlavePath, Link);
    ASSERT_TRUE(ReturnReported()) << "a changed entry waited for the back-off";

    for (int refusal = 0; refusal < 8; ++refusal) Comm.AwaitDevice(false);
    Returns = 0;
    Comm.AwaitDevice(true);
    EXPECT_TRUE(ReturnReported()) << "a new loss kept the back-off of the refusals before it";
}

// Keeps the journal's lines, from any thread, and waits for one to be written.
class JournalTap {
public:
    JournalTap()
        : FOld(SetCoreLogSink([this](const std::string& line) {
              std::lock_guard lock(FLock);
              FLines.push_back(line);
              FWritten.notify_all();
          })) {}
    ~JournalTap() { SetCoreLogSink(FOld); }
    JournalTap(const JournalTap&) = delete;
    JournalTap& operator=(const JournalTap&) = delete;

    ::testing::AssertionResult WaitFor(const std::string& line) {
        std::unique_lock lock(FLock);
        if (FWritten.wait_for(lock, 3s, [&] { return std::find(FLines.begin(), FLines.end(), line) != FLines.end(); }))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "no line \"" << line << "\" in:";
        for (const std::string& written : FLines) failure << "\n  " << written;
        return failure;
    }
    // Lines of the port's watch: they begin with the port's name.
    std::vector<std::string> Watch(const std::string& commPort) {
        std::lock_guard lock(FLock);
        std::vector<std::string> lines;
        for (const std::string& line : FLines)
            if (line.rfind(commPort + ": ", 0) == 0) lines.push_back(line);
        return lines;
    }

private:
    std::mutex FLock;
    std::condition_variable FWritten;
    std::vector<std::string> FLines;
    CoreLogSink FOld;
};

// One journal line per change of what the watch waits for, naming the event it saw and what
// it did, so that an administrator can tell a watch that waits from one that missed an
// event. The port was open through its ports/ entry, which leads through a by-id link.
TEST_F(Comm32DeviceWatch, TheJournalTellsWhatTheWatchSawAndDid) {
    JournalTap journal;
    const std::string byId = Data + "by-id-controller";
    std::filesystem::create_symlink(Pty.SlavePath, byId);
    std::filesystem::create_symlink(byId, Link);
    ASSERT_TRUE(Comm.StartComm());
    Comm.StopComm();

    std::filesystem::remove(Link);
    std::filesystem::remove(byId);
    Comm.AwaitDevice(true);
    ASSERT_TRUE(journal.WaitFor("COM3: waiting for " + Link + " to be made again"));
    std::filesystem::create_symlink(byId, Link);
    ASSERT_TRUE(journal.WaitFor("COM3: saw " + Link + " created; waiting for " + byId + " (named by " + Link +
                                ") to be there"));
    std::filesystem::create_symlink(Pty.SlavePath, byId);
    ASSERT_TRUE(ReturnReported());
    EXPECT_TRUE(journal.WaitFor("COM3: saw " + byId + " created; " + Pty.SlavePath + " (named by " + Link +
                                ") is there: opening the port again"));
    EXPECT_EQ(journal.Watch("COM3").size(), 3u) << "lines that were no change";
    EXPECT_TRUE(Comm.StartComm());
}

// The back-off doubles from the first delay with each refusal in a row and stays at the
// longest, however many refusals follow.
TEST(Comm32RetryDelay, DoublesUpToTheLongest) {
    const struct {
        int refusals;
        std::chrono::milliseconds delay;
    } cases[] = {{1, 250ms},  {2, 500ms},  {3, 1000ms},    {4, 2000ms},      {5, 4000ms},
                 {6, 8000ms}, {7, 8000ms}, {1000, 8000ms}, {INT_MAX, 8000ms}};
    for (const auto& c : cases) EXPECT_EQ(TComm32::RetryDelay(c.refusals), c.delay) << c.refusals << " refusals";
    EXPECT_EQ(TComm32::RetryDelay(1), TComm32::kFirstRetry);
    EXPECT_EQ(TComm32::RetryDelay(INT_MAX), TComm32::kLongestRetry);
}

}  // namespace
}  // namespace lecterna
