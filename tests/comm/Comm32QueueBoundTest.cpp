// The bounds of TComm32's two queues: the writer's (one query at a time, a byte limit, a
// discard for an Abort) on its own and over a pseudo-terminal whose far end reads nothing,
// and the notification queue's (a full queue drops and counts, a hang-up always gets in).
#include "Comm32.h"
#include "Comm32Sink.h"
#include "Comm32WriteQueue.h"
#include "CommTestSupport.h"
#include "shell/CoreLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace lecterna {
namespace {

using namespace testing;

std::vector<char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WriteQueueTest, AQueryWaitsAloneAndFramesStopAtTheByteLimit) {
    TWriteQueue queue;
    EXPECT_TRUE(queue.Push(Bytes("*1Q1234xx\r\n"), TWriteKind::Query));
    EXPECT_FALSE(queue.Push(Bytes("*2Q1234xx\r\n"), TWriteKind::Query));
    EXPECT_TRUE(queue.Push(Bytes("*1L0000xx\r\n"), TWriteKind::Frame));
    EXPECT_EQ(queue.Figures().QueriesRefused, 1u);

    // Once the writer has taken the query, the next one may wait.
    ASSERT_EQ(queue.Pop(), Bytes("*1Q1234xx\r\n"));
    EXPECT_TRUE(queue.Push(Bytes("*2Q1234xx\r\n"), TWriteKind::Query));

    const std::vector<char> block(TWriteQueue::kMaxBytes / 4, 'b');
    int taken = 0;
    while (taken < 10 && queue.Push(block, TWriteKind::Frame)) ++taken;
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(queue.Figures().FramesRefused, 1u);
    EXPECT_LE(queue.Figures().PeakBytes, TWriteQueue::kMaxBytes);
    // Filled to the byte: no frame more, but the one query that may wait still gets in.
    ASSERT_EQ(queue.Pop(), Bytes("*1L0000xx\r\n"));
    ASSERT_EQ(queue.Pop(), Bytes("*2Q1234xx\r\n"));
    ASSERT_TRUE(queue.Push(std::vector<char>(TWriteQueue::kMaxBytes - queue.Figures().Bytes, 'f'), TWriteKind::Frame));
    EXPECT_FALSE(queue.Push(Bytes("x"), TWriteKind::Frame));
    EXPECT_TRUE(queue.Push(Bytes("*3Q1234xx\r\n"), TWriteKind::Query));
}

TEST(WriteQueueTest, DiscardEmptiesItAndCloseRefusesForGood) {
    TWriteQueue queue;
    ASSERT_TRUE(queue.Push(Bytes("*1Q1234xx\r\n"), TWriteKind::Query));
    ASSERT_TRUE(queue.Push(Bytes("*1L0000xx\r\n"), TWriteKind::Frame));
    queue.Discard();
    EXPECT_FALSE(queue.Pop().has_value());
    EXPECT_EQ(queue.DiscardCount(), 1u);
    EXPECT_EQ(queue.Figures().Bytes, 0u);
    // The discarded query no longer blocks the next.
    EXPECT_TRUE(queue.Push(Bytes("*2Q1234xx\r\n"), TWriteKind::Query));

    queue.Close();
    EXPECT_FALSE(queue.Pop().has_value());
    EXPECT_FALSE(queue.Push(Bytes("x"), TWriteKind::Frame));
}

TEST(CommSinkTest, AFullQueueDropsAndCountsDataButNeverAHangUp) {
    TCommSink sink;
    const std::uint64_t session = sink.BeginSession();
    const std::size_t posts = 3 * TCommSink::kMaxQueued;
    for (std::size_t i = 0; i < posts; ++i) {
        TCommNotification data;
        data.Code = TCommNotificationCode::ReceiveData;
        data.Buffer = Bytes(":1B");
        EXPECT_TRUE(sink.Post(session, std::move(data)));
    }
    TCommNotification hangup;
    hangup.Code = TCommNotificationCode::RequestHangup;
    EXPECT_TRUE(sink.Post(session, std::move(hangup)));

    std::size_t data = 0;
    bool hungUp = false;
    while (auto notification = sink.Take()) {
        if (notification->Code == TCommNotificationCode::ReceiveData) ++data;
        hungUp = hungUp || notification->Code == TCommNotificationCode::RequestHangup;
    }
    EXPECT_EQ(data, TCommSink::kMaxQueued);
    EXPECT_TRUE(hungUp);
    EXPECT_EQ(sink.Figures().Dropped, posts - TCommSink::kMaxQueued);
    EXPECT_EQ(sink.Figures().Peak, TCommSink::kMaxQueued + 1);

    // A new session counts from nothing.
    sink.BeginSession();
    EXPECT_EQ(sink.Figures().Dropped, 0u);
}

class QueueBoundOnPty : public ::testing::Test {
protected:
    void SetUp() override { Comm.SetCommPort(Pty.SlavePath); }

    PtyPair Pty;
    TComm32 Comm;
    CommRecorder Events{Comm};
};

// The far end reads nothing, so the writer is held back. Writes stop being taken at the
// bound instead of piling up; a second query is refused while the first waits; and a
// discard drops the backlog, so that the frame written after it comes next on the line.
TEST_F(QueueBoundOnPty, AHeldBackLineGetsNoBacklogAndADiscardLetsTheNextFrameThrough) {
    ASSERT_TRUE(Comm.StartComm());
    const std::string block(60000, 'w');
    std::size_t accepted = 0;
    int writes = 0;
    for (; writes < 100; ++writes) {
        if (!Comm.WriteCommData(block.data(), static_cast<std::uint16_t>(block.size()))) break;
        accepted += block.size();
    }
    ASSERT_LT(writes, 100) << "the writer's queue took " << accepted << " bytes and never refused";
    EXPECT_LE(Comm.WriteQueueFigures().PeakBytes, TWriteQueue::kMaxBytes);

    const std::string query = "*1Q12344C\r\n";
    const std::string stop = "*1X00005F\r\n";
    const auto querySize = static_cast<std::uint16_t>(query.size());
    // Behind the backlog one query may wait, and no second one.
    EXPECT_TRUE(Comm.WriteQueryData(query.data(), querySize));
    EXPECT_FALSE(Comm.WriteQueryData(query.data(), querySize)) << "a second query was queued while one waited";
    EXPECT_EQ(Comm.WriteQueueFigures().QueriesRefused, 1u);

    // The writer has filled the line and sleeps until it takes more. A busy machine gets
    // here as often as not before the writer does; waiting for it makes that the rule.
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (!ThreadWaitsInPoll("TWriteThread") && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_TRUE(ThreadWaitsInPoll("TWriteThread")) << "the writer never waited for room";
    Comm.DiscardWrites();
    EXPECT_EQ(Comm.WriteQueueFigures().Requests, 0u);
    ASSERT_TRUE(Comm.WriteCommData(stop.data(), static_cast<std::uint16_t>(stop.size())));

    // What still reaches the far end before the stop is at most what its own buffer had
    // taken in and one block the writer was putting on the line: never the backlog.
    std::string line;
    for (;;) {
        const std::string more = ReadBytes(Pty.Master, 65536, 500ms);
        line += more;
        if (more.empty() || line.find(stop) != std::string::npos) break;
    }
    const std::size_t at = line.find(stop);
    ASSERT_NE(at, std::string::npos) << line.size() << " bytes read and no stop frame";
    EXPECT_EQ(line.find(query), std::string::npos);
    EXPECT_LE(at, 4096u + 2 * block.size()) << "of " << accepted << " bytes accepted";
}

}  // namespace
}  // namespace lecterna
