// A controller stuck sending ":1B" over a real pseudo-terminal, against the real TComm32 and
// poll cycle: the program answers at most one query per chunk of babble, an Abort's frames
// reach the line within one exchange, both queues stay within their bounds while the
// program falls behind, and polling comes back when the babble stops. The figures are
// printed; the only waits are bounded waits on conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "PollLineRig.h"

#include "Comm32Sink.h"
#include "Comm32WriteQueue.h"
#include "stands/Protocol.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;
using test::PollLineRig;

standsim::StandSimConfig Controller() {
    standsim::StandSimConfig config;
    config.Stands.StandsPresent = 3;
    config.Stands.Speed = 0;
    for (int i = 0; i < 3; ++i) config.Stands.StartCounts[static_cast<std::size_t>(i)] = 94u * 10u * (i + 1u);
    return config;  // no BabbleStand: each test switches the babble of stand 1 on itself
}

// The letter of a logged frame ("1Q12344C", "2X0000..."): its second character.
char Letter(const std::string& frame) { return frame.size() > 1 ? frame[1] : '\0'; }

class BabbleLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(rig.StartSimulator(Controller(), error)) << error;
        ASSERT_NE(rig.Simulator(), nullptr);
        rig.cycle.StartComms(true);
        ASSERT_TRUE(rig.cycle.CommsOpen());
        rig.Tick();
        ASSERT_TRUE(rig.PumpUntil([&] { return AllAnswering(); }));
    }
    bool AllAnswering() {
        for (int n = 0; n < 3; ++n)
            if (!rig.Stand(n).Online || rig.Stand(n).ActualHeight != 10 * (n + 1)) return false;
        return true;
    }
    // Runs the cycle until the simulator has babbled `bytes` and the program has handled
    // `chunks` chunks of it.
    void BabbleFor(std::size_t bytes, int chunks) {
        const int start = rig.chunks;
        rig.Simulator()->SetBabbling(true);
        ASSERT_TRUE(
            rig.PumpUntil([&] { return rig.Simulator()->BabbleBytes() >= bytes && rig.chunks - start >= chunks; }, 60s))
            << rig.Simulator()->BabbleBytes() << " bytes babbled, " << rig.chunks - start << " chunks handled";
    }

    PollLineRig rig{3};
};

// Every chunk of babble held many "B" answers; only the first after a query answered it.
// So the queries the program queued while the controller babbled are at most one per chunk
// it handled (before, every "B" drew a query: about 3.7 bytes sent per byte of babble).
// When the babble ends, the stands it took off line come back at the next polls.
TEST_F(BabbleLine, AChunkOfBabbleDrawsAtMostOneQueryAndPollingComesBack) {
    const int start = rig.chunks;
    const std::uint64_t queued = rig.comm.WriteQueueFigures().QueriesTaken;
    BabbleFor(256 * 1024, 32);
    const int chunks = rig.chunks - start;
    const std::uint64_t queries = rig.comm.WriteQueueFigures().QueriesTaken - queued;
    rig.Simulator()->SetBabbling(false);
    const std::size_t babbled = rig.Simulator()->BabbleBytes();
    std::printf("babble: %zu bytes in %d chunks drew %llu queries (%.4f bytes sent per byte babbled)\n", babbled,
                chunks, static_cast<unsigned long long>(queries),
                static_cast<double>(queries * BuildQueryFrame(1).size()) / static_cast<double>(babbled));
    EXPECT_GT(queries, 0u);
    EXPECT_LE(queries, static_cast<std::uint64_t>(chunks) + 1);
    EXPECT_FALSE(rig.Stand(0).Online && rig.Stand(1).Online && rig.Stand(2).Online)
        << "every \"B\" that answered a query takes the polled stand off line";

    ASSERT_TRUE(rig.RunUntil([&] { return AllAnswering(); })) << "polling did not come back after the babble";
}

// The controller babbles and reads nothing meanwhile, so the queries the program sends fill
// the line's buffers and the writer is held back. The operator presses Abort. When the
// controller reads again, the Abort's frames come after no more than what its own receive
// buffer had already taken in before the press (a pseudo-terminal's holds 4096 bytes; on a
// serial line those bytes would be on the wire already) and the one query that waited:
// the backlog behind them was discarded, not sent first.
TEST(BabbleDeafLine, AnAbortReachesTheLineWithinOneExchange) {
    PollLineRig rig{3};
    auto config = Controller();
    config.BabbleDeaf = true;
    std::string error;
    ASSERT_TRUE(rig.StartSimulator(config, error)) << error;
    rig.cycle.StartComms(true);
    ASSERT_TRUE(rig.cycle.CommsOpen());
    rig.Tick();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Stand(2).Online; }));
    const std::size_t before = rig.LineFrames().size();

    rig.Simulator()->SetBabbling(true);
    const int start = rig.chunks;
    constexpr std::size_t kReceiveBuffer = 4096;
    // Held back: the far end's buffer is full and many chunks have drawn what queries they could.
    ASSERT_TRUE(rig.PumpUntil(
        [&] { return rig.Simulator()->UnreadInput() >= kReceiveBuffer - 16 && rig.chunks - start >= 256; }, 60s))
        << rig.Simulator()->UnreadInput() << " bytes unread, " << rig.chunks - start << " chunks";
    rig.cycle.AbortBtnClick();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.cycle.PendingCommand() == StandCommand::None; }));
    rig.Simulator()->SetBabbling(false);

    const auto abortsIn = [&] {
        const auto frames = rig.LineFrames();
        return std::count_if(frames.begin(), frames.end(),
                             [](const std::string& f) { return Letter(f) == kAbortLetter; }) >= 3;
    };
    ASSERT_TRUE(rig.PumpUntil(abortsIn, 20s)) << "the Abort's frames did not reach the line";
    const auto frames = rig.LineFrames();
    std::size_t queriesFirst = 0;
    for (std::size_t i = before; i < frames.size() && Letter(frames[i]) != kAbortLetter; ++i)
        if (Letter(frames[i]) == 'Q') ++queriesFirst;
    const std::size_t allowed = kReceiveBuffer / BuildQueryFrame(1).size() + 1;
    std::printf(
        "abort on a held-back line: %zu queries reached the far end before the Abort's frames (its "
        "receive buffer holds %zu)\n",
        queriesFirst, allowed - 1);
    EXPECT_LE(queriesFirst, allowed);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.Stand(0).Online && rig.Stand(1).Online && rig.Stand(2).Online; }))
        << "polling did not come back after the babble";
}

// The program stops handling events while a megabyte of babble arrives, as a busy event
// loop would. The notification queue stops at its bound and counts what it dropped, the
// writer's queue never holds more than the one query, and the cycle goes on afterwards.
TEST_F(BabbleLine, BothQueuesStayWithinTheirBoundsWhileTheProgramFallsBehind) {
    rig.Simulator()->SetBabbling(true);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (rig.Simulator()->BabbleBytes() < 1024 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);  // not draining is the point; the loop waits for the count
    ASSERT_GE(rig.Simulator()->BabbleBytes(), 1024u * 1024u);
    const TCommSinkFigures behind = rig.comm.NotificationFigures();

    const int start = rig.chunks;
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.chunks - start >= 2 * static_cast<int>(TCommSink::kMaxQueued); }, 60s));
    rig.Simulator()->SetBabbling(false);
    const TCommSinkFigures notes = rig.comm.NotificationFigures();
    const TWriteQueueFigures writes = rig.comm.WriteQueueFigures();
    std::printf(
        "babble while behind: %zu bytes; notifications queued at most %zu (bound %zu), %llu dropped; writer "
        "queue at most %zu requests, %zu bytes, %llu queries refused\n",
        rig.Simulator()->BabbleBytes(), notes.Peak, TCommSink::kMaxQueued,
        static_cast<unsigned long long>(notes.Dropped), writes.PeakRequests, writes.PeakBytes,
        static_cast<unsigned long long>(writes.QueriesRefused));
    EXPECT_LE(behind.Queued, TCommSink::kMaxQueued + 1);
    EXPECT_GT(behind.Dropped, 0u);
    EXPECT_LE(notes.Peak, TCommSink::kMaxQueued + 1);
    EXPECT_LE(writes.PeakRequests, 1u);

    ASSERT_TRUE(rig.RunUntil([&] { return AllAnswering(); })) << "polling did not come back after the babble";
}

}  // namespace
}  // namespace lecterna
