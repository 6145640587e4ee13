// TComm32 over real pseudo-terminals: opening and closing, chunking of received bytes,
// ordered writes, hang-up, a stop while a write is held back, refused devices, and the
// notification queue's behaviour at stop.
#include "Comm32.h"
#include "CommTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace lecterna {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs TComm32 against real pseudo-terminals from PtyPair: the component opens the slave path
// while the test writes to and reads from the master end, so every check crosses a real terminal
// line. The Comm32OnPty fixture points the component at the slave in SetUp and leaves the start to
// each test, and CommRecorder collects the received chunks, their completion times and the
// hang-ups. Further groups check a component that was never opened, paths that must be refused,
// links whose targets must never be opened, and COM names looked up in a ports folder under the
// data directory given to the constructor.
class Comm32OnPty : public ::testing::Test {
protected:
    // Only the port is named here, so a test can still change rate, parity, read timeout or
    // handlers before its own StartComm.
    void SetUp() override { Comm.SetCommPort(Pty.SlavePath); }

    PtyPair Pty;
    TComm32 Comm;
    // Members are built in declaration order, so Events is constructed on an already built Comm
    // and destroyed before it, while Pty outlives both.
    CommRecorder Events{Comm};
};

TEST_F(Comm32OnPty, SecondStartFailsAndLeavesThePortOpen) {
    ASSERT_TRUE(Comm.StartComm());
    // A second start on an open component must fail without closing it; the echo in both
    // directions below shows the first open still works.
    EXPECT_FALSE(Comm.StartComm());
    EXPECT_TRUE(Comm.IsOpen());

    ASSERT_TRUE(WriteAll(Pty.Master, "still here"));
    EXPECT_TRUE(Events.Wait([&] { return Events.Received() == "still here"; }));
    ASSERT_TRUE(Comm.WriteCommData("back", 4));
    EXPECT_EQ(ReadBytes(Pty.Master, 4), "back");
}

TEST_F(Comm32OnPty, StopAndStartOpenTheSamePortAgain) {
    ASSERT_TRUE(Comm.StartComm());
    Comm.StopComm();
    EXPECT_FALSE(Comm.IsOpen());
    ASSERT_TRUE(Comm.StartComm());
    // The port name given before the stop survives it unchanged.
    EXPECT_EQ(Comm.CommPort(), Pty.SlavePath);

    ASSERT_TRUE(Comm.WriteCommData("*1Q12344C\r\n", 11));
    EXPECT_EQ(ReadBytes(Pty.Master, 11), "*1Q12344C\r\n");
    ASSERT_TRUE(WriteAll(Pty.Master, ":1A125C4D\r\n"));
    EXPECT_TRUE(Events.Wait([&] { return Events.Received() == ":1A125C4D\r\n"; }));
}

TEST_F(Comm32OnPty, WriteWhileClosedIsRefusedAndPostsNothing) {
    EXPECT_FALSE(Comm.WriteCommData("abc", 3));
    // A refused write posts nothing, so draining returns zero notifications.
    EXPECT_EQ(Comm.DrainNotifications(), 0u);

    ASSERT_TRUE(Comm.StartComm());
    Comm.StopComm();
    EXPECT_FALSE(Comm.WriteCommData("abc", 3));
    EXPECT_EQ(Comm.DrainNotifications(), 0u);
    // The read is bounded by 50 ms; an empty result means no byte reached the far end.
    EXPECT_EQ(ReadBytes(Pty.Master, 1, 50ms), "");
}

TEST_F(Comm32OnPty, StartAppliesRawExclusiveNineSixHundredEightNone) {
    // The checks below read back from the slave what the start set: 9600 baud, 8 data bits, no
    // parity, one stop bit, no hardware flow, the receiver on and modem status ignored, no
    // canonical mode, echo or signals, no software flow or CR translation, and VMIN and VTIME at
    // zero so a read returns at once.
    ASSERT_TRUE(Comm.StartComm());
    termios line{};
    ASSERT_EQ(::tcgetattr(Pty.Slave, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(Pty.Slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    Comm.StopComm();
    // TIOCGEXCL reports the terminal's exclusive flag; after the stop it must read 0.
    ASSERT_EQ(::ioctl(Pty.Slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "exclusive mode must not outlive the component's open";
}

TEST_F(Comm32OnPty, SettingsChangedWhileOpenApplyAtOnce) {
    ASSERT_TRUE(Comm.StartComm());
    // Each setter returns true while open because the new termios is applied immediately, as the
    // tcgetattr below confirms.
    EXPECT_TRUE(Comm.SetStopBits(tsbTwo));
    EXPECT_TRUE(Comm.SetBaudRate(tbr19200));
    EXPECT_TRUE(Comm.SetXonXoff(true));
    EXPECT_TRUE(Comm.SetRtsControl(tRtsHandshake));
    termios line{};
    ASSERT_EQ(::tcgetattr(Pty.Slave, &line), 0);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_NE(line.c_iflag & IXOFF, 0u);
    EXPECT_EQ(line.c_cc[VSTOP], 19);
    EXPECT_EQ(line.c_cc[VSTART], 17);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);

    // Turning the same options off must clear the bits again, not merely stop setting them.
    EXPECT_TRUE(Comm.SetStopBits(tsbOne));
    EXPECT_TRUE(Comm.SetXonXoff(false));
    EXPECT_TRUE(Comm.SetRtsControl(tRtsDisable));
    ASSERT_EQ(::tcgetattr(Pty.Slave, &line), 0);
    EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & IXOFF, 0u);
}

TEST_F(Comm32OnPty, SettingsTheDeviceCannotHoldAreReportedNotIgnored) {
    // A pseudo-terminal always carries 8 data bits without parity.
    ASSERT_TRUE(Comm.StartComm());
    // The setter reports false, yet the stored value still becomes even parity; that kept value is
    // why a later start can fail.
    EXPECT_FALSE(Comm.SetParity(tpEven));
    EXPECT_EQ(Comm.Parity(), tpEven);
    EXPECT_FALSE(Comm.SetDataBits(tdbSeven));
    EXPECT_TRUE(Comm.SetParity(tpNone));
    EXPECT_TRUE(Comm.SetDataBits(tdbEight));
    Comm.StopComm();

    // Odd parity stored while closed is applied at the next start, which the pseudo-terminal
    // cannot hold, so the start fails and nothing stays open.
    Comm.SetParity(tpOdd);
    EXPECT_FALSE(Comm.StartComm());
    EXPECT_FALSE(Comm.IsOpen());
}

TEST_F(Comm32OnPty, BaudRatesThePlatformLacksMakeStartFail) {
    // Each rate in this list must fail the start; the following successful start at 9600 shows
    // that no failed attempt left the port held.
    for (const TBaudRate missing : {tbr14400, tbr56000, tbr128000, tbr256000}) {
        Comm.SetBaudRate(missing);
        EXPECT_FALSE(Comm.StartComm()) << "rate " << missing;
        EXPECT_FALSE(Comm.IsOpen());
    }
    Comm.SetBaudRate(tbr9600);
    ASSERT_TRUE(Comm.StartComm()) << "a refused start must not leave the port held";
    // As with parity, the refused rate is still stored, so BaudRate reads back the rate that could
    // not be applied.
    EXPECT_FALSE(Comm.SetBaudRate(tbr56000));
    EXPECT_EQ(Comm.BaudRate(), tbr56000);
    EXPECT_TRUE(Comm.SetBaudRate(tbr115200));
}

TEST_F(Comm32OnPty, FourDataBitsAreRefused) {
    Comm.SetDataBits(tdbFour);
    EXPECT_FALSE(Comm.StartComm());
}

TEST_F(Comm32OnPty, BurstOf2000BytesArrivesInOrderInChunksOfAtMost1024) {
    // A 20 ms read timeout keeps chunks short; 2000 bytes against a 1024-byte limit must give at
    // least two chunks, none longer than 1024.
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(WriteAll(Pty.Master, burst));

    ASSERT_TRUE(Events.Wait([&] { return Events.ReceivedSize() >= burst.size(); }));
    EXPECT_EQ(Events.Received(), burst);
    EXPECT_GE(Events.Chunks.size(), 2u);
    for (const std::string& chunk : Events.Chunks) EXPECT_LE(chunk.size(), 1024u);
}

TEST_F(Comm32OnPty, BytesCloserThanReadTimeoutFormOneChunk) {
    // The read timeout acts as the silence that closes a chunk: bytes arriving closer together
    // than 600 ms are expected in one chunk.
    constexpr auto kReadTimeout = 600ms;
    Comm.SetReadTimeout(static_cast<std::uint32_t>(kReadTimeout.count()));
    ASSERT_TRUE(Comm.StartComm());
    const auto firstByte = Clock::now();
    ASSERT_TRUE(WriteAll(Pty.Master, "ab"));
    // Taken before the write: the line cannot have the bytes earlier, however late the test
    // thread runs again after it.
    const auto beforeLastWrite = Clock::now();
    ASSERT_TRUE(WriteAll(Pty.Master, "cd"));
    const auto lastByte = Clock::now();

    ASSERT_TRUE(Events.Wait([&] { return Events.ReceivedSize() >= 4; }));
    EXPECT_EQ(Events.Received(), "abcd");
    // The rule joins bytes that come closer than the interval. The writes are back to back,
    // so they nearly always do; when a stalled machine parted them by more, the rule itself
    // asks for no single chunk. So the test checks the rule without resting on the speed.
    if (lastByte - firstByte < kReadTimeout) {
        EXPECT_EQ(Events.Chunks, std::vector<std::string>{"abcd"});
    }
    // For example, if the "cd" write starts at time t, the chunk holding it may complete no
    // earlier than t plus 600 ms.
    EXPECT_GE(Events.ChunkTimes.back() - beforeLastWrite, kReadTimeout) << "a chunk completes only after the interval";

    // Bytes after a completed chunk start a new one.
    const std::size_t completed = Events.Chunks.size();
    // Once the earlier chunk is complete, "ef" must form exactly one new chunk on its own.
    ASSERT_TRUE(WriteAll(Pty.Master, "ef"));
    ASSERT_TRUE(Events.Wait([&] { return Events.Chunks.size() == completed + 1; }));
    EXPECT_EQ(Events.Chunks.back(), "ef");
}

TEST_F(Comm32OnPty, ReadTimeoutChangedWhileOpenTakesEffect) {
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    // The new timeout applies without a restart: the single byte's chunk may complete only 300 ms
    // after the write began.
    ASSERT_TRUE(Comm.SetReadTimeout(300));
    const auto beforeWrite = Clock::now();  // the byte cannot be on the line earlier
    ASSERT_TRUE(WriteAll(Pty.Master, "x"));
    ASSERT_TRUE(Events.Wait([&] { return !Events.Chunks.empty(); }));
    EXPECT_GE(Events.ChunkTimes[0] - beforeWrite, 300ms);
}

TEST_F(Comm32OnPty, WritesLeaveInTheOrderOfTheCalls) {
    ASSERT_TRUE(Comm.StartComm());
    std::string expected;
    // Eight frames with stand numbers 1 to 8 must be read back from the master as their exact
    // concatenation.
    for (int stand = 1; stand <= 8; ++stand) {
        const std::string frame = "*" + std::to_string(stand) + "L0000xx\r\n";
        ASSERT_TRUE(Comm.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size())));
        expected += frame;
    }
    EXPECT_EQ(ReadBytes(Pty.Master, expected.size()), expected);
}

TEST_F(Comm32OnPty, SixtyFourKibibytesOfGarbageArriveIntact) {
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    std::string garbage(64 * 1024, '\0');
    // A fixed seed gives the same 64 KiB on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);

    // The write runs on its own thread, bounded by 20 s, so the test thread can wait for arrival
    // while the bytes are still being sent.
    std::thread sender([&] { WriteAll(Pty.Master, garbage, 20s); });
    const bool all = Events.Wait([&] { return Events.ReceivedSize() >= garbage.size(); }, 20s);
    sender.join();
    ASSERT_TRUE(all) << Events.ReceivedSize() << " bytes arrived";
    EXPECT_TRUE(Events.Received() == garbage);
    for (const std::string& chunk : Events.Chunks) EXPECT_LE(chunk.size(), 1024u);
}

TEST_F(Comm32OnPty, NulBytesAreDeliveredUnlessNullStripIsOn) {
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    // The string is built with an explicit length of 6, so its embedded NUL bytes are kept.
    const std::string withNuls("\0a\0\0b\0", 6);
    ASSERT_TRUE(WriteAll(Pty.Master, withNuls));
    ASSERT_TRUE(Events.Wait([&] { return Events.ReceivedSize() >= 6; }));
    EXPECT_EQ(Events.Received(), withNuls);

    ASSERT_TRUE(Comm.SetNullStrip(true));
    // With null strip on, seven more bytes are written of which four are NUL, so only "abc" is
    // added and the total is 6 + 3 = 9.
    ASSERT_TRUE(WriteAll(Pty.Master, withNuls + "c"));
    ASSERT_TRUE(Events.Wait([&] { return Events.Received().size() >= 9; }));
    EXPECT_EQ(Events.Received(), withNuls + "abc");
}

TEST_F(Comm32OnPty, ReceivedBufferEndsWithAZeroByte) {
    ASSERT_TRUE(Comm.StartComm());
    bool terminated = false;
    // This handler replaces the receive callback and checks the byte just past the reported length
    // of 3.
    Comm.OnReceiveData = [&](const char* buffer, std::uint16_t length) {
        terminated = length == 3 && buffer[3] == '\0';
    };
    ASSERT_TRUE(WriteAll(Pty.Master, "xyz"));
    ASSERT_TRUE(Comm.WaitNotifications(5s));
    // The three bytes arrive as exactly one notification, and draining runs the handler on this
    // thread.
    EXPECT_EQ(Comm.DrainNotifications(), 1u);
    EXPECT_TRUE(terminated);
}

TEST_F(Comm32OnPty, HangupWhenTheOtherSideClosesIsReportedOnceAndTheReaderEnds) {
    ASSERT_TRUE(Comm.StartComm());
    // Exactly one reader thread runs while the port is open; after the hang-up the count must fall
    // to zero within 5 s.
    ASSERT_EQ(ThreadsNamed("TReadThread"), 1);
    ASSERT_TRUE(WriteAll(Pty.Master, "last"));
    ASSERT_TRUE(Events.Wait([&] { return Events.Received() == "last"; }));

    Pty.CloseMaster();
    ASSERT_TRUE(Events.Wait([&] { return Events.Hangups > 0; }));
    // The reader ends instead of waking again and again on the dead line.
    const auto deadline = Clock::now() + 5s;
    while (ThreadsNamed("TReadThread") != 0 && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(ThreadsNamed("TReadThread"), 0);
    Comm.DrainNotifications();
    // Draining what is left must not add a second hang-up.
    EXPECT_EQ(Events.Hangups, 1);

    // The component stays open to its owner until it is stopped.
    EXPECT_TRUE(Comm.IsOpen());
    // After the hang-up the component still accepts writes until its owner stops it.
    EXPECT_TRUE(Comm.WriteCommData("x", 1));
    Comm.StopComm();
    EXPECT_FALSE(Comm.IsOpen());
}

TEST_F(Comm32OnPty, StopReturnsWhileAWriteIsHeldBackByTheLine) {
    ASSERT_TRUE(Comm.StartComm());
    // The far end reads nothing: the pseudo-terminal's buffer fills and the writer waits.
    const std::string block(60000, 'w');
    // Six blocks of 60000 bytes, 360000 in all, are queued while nothing reads the master, so the
    // writer is soon held back.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Comm.WriteCommData(block.data(), static_cast<std::uint16_t>(block.size())));
    // Bytes reach the far end, then the writer sleeps in poll() waiting for room.
    const auto deadline = Clock::now() + 10s;
    int pending = 0;
    bool held = false;
    while (Clock::now() < deadline && !held) {
        ::ioctl(Pty.Master, FIONREAD, &pending);
        // Held means bytes are waiting at the master end and the writer thread sleeps in poll;
        // checking only one of the two could pass too early.
        held = pending > 0 && ThreadWaitsInPoll("TWriteThread");
        std::this_thread::yield();
    }
    ASSERT_TRUE(held) << pending << " bytes at the far end";

    const auto before = Clock::now();
    Comm.StopComm();
    // Stopping must not wait for the blocked write: it has to return within twice the thread stop
    // timeout and leave no writer thread behind.
    EXPECT_LT(Clock::now() - before, 2 * TComm32::kThreadStopTimeout);
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_EQ(ThreadsNamed("TWriteThread"), 0);
    EXPECT_TRUE(Comm.StartComm()) << "the port is free again";
}

TEST_F(Comm32OnPty, NotificationsStillQueuedAtStopAreDropped) {
    ASSERT_TRUE(Comm.StartComm());
    ASSERT_TRUE(WriteAll(Pty.Master, "unseen"));
    // A notification is known to be queued before the stop; the stop must drop it, so nothing is
    // drained and no chunk is recorded.
    ASSERT_TRUE(Comm.WaitNotifications(5s));
    Comm.StopComm();
    EXPECT_EQ(Comm.DrainNotifications(), 0u);
    EXPECT_TRUE(Events.Chunks.empty());
}

TEST_F(Comm32OnPty, AHandlerThatThrowsDoesNotStopLaterEvents) {
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    int calls = 0;
    // The first call throws; the second write must still reach the handler, so an exception in one
    // event does not stop delivery of the next.
    Comm.OnReceiveData = [&](const char*, std::uint16_t) {
        if (++calls == 1) throw std::runtime_error("handler failure");
    };
    ASSERT_TRUE(WriteAll(Pty.Master, "one"));
    ASSERT_TRUE(Events.Wait([&] { return calls == 1; }));
    ASSERT_TRUE(WriteAll(Pty.Master, "two"));
    EXPECT_TRUE(Events.Wait([&] { return calls == 2; }));
}

TEST_F(Comm32OnPty, WakeRunsOnThePostingThreadForEachNotification) {
    std::atomic<int> wakes{0};
    // elsewhere starts true and is cleared only if a wake runs on the test thread, so it ends true
    // only when every wake came from another thread.
    std::atomic<bool> elsewhere{true};
    const auto owner = std::this_thread::get_id();
    Comm.SetNotificationWake([&] {
        if (std::this_thread::get_id() == owner) elsewhere = false;
        ++wakes;
    });
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    ASSERT_TRUE(WriteAll(Pty.Master, "ping"));
    ASSERT_TRUE(Events.Wait([&] { return !Events.Chunks.empty(); }));
    // The wake follows the post, so it may come a moment after the drain saw the chunk.
    const auto deadline = Clock::now() + 5s;
    while (wakes.load() == 0 && Clock::now() < deadline) std::this_thread::yield();
    Comm.StopComm();  // no thread may call the wake once the counters below are gone
    // One chunk was posted, so exactly one wake is expected.
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(elsewhere.load());
}

TEST_F(Comm32OnPty, StopFromInsideAHandlerDropsTheRestAndRestartWorks) {
    Comm.SetReadTimeout(20);
    ASSERT_TRUE(Comm.StartComm());
    int handled = 0;
    // The handler stops and restarts the component from inside a delivery; the component must
    // afterwards be open and still able to write.
    Comm.OnReceiveData = [&](const char*, std::uint16_t) {
        ++handled;
        Comm.StopComm();
        EXPECT_TRUE(Comm.StartComm());
    };
    ASSERT_TRUE(WriteAll(Pty.Master, "first"));
    ASSERT_TRUE(Events.Wait([&] { return handled == 1; }));
    EXPECT_TRUE(Comm.IsOpen());
    ASSERT_TRUE(Comm.WriteCommData("ok", 2));
    EXPECT_EQ(ReadBytes(Pty.Master, 2), "ok");
}

TEST_F(Comm32OnPty, ThePortIsRefusedWhileAnotherHolderHasItExclusively) {
    // An outside holder opens the slave and takes both the terminal's exclusive mode and an
    // exclusive flock, and the start must fail against them.
    const int holder = ::open(Pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Comm.StartComm());
    ::ioctl(holder, TIOCNXCL);
    ::close(holder);
    // Once the holder has released both and closed the descriptor, the same port opens.
    EXPECT_TRUE(Comm.StartComm());
}

TEST_F(Comm32OnPty, ASecondComponentCannotOpenAPortInUse) {
    ASSERT_TRUE(Comm.StartComm());
    TComm32 second;
    second.SetCommPort(Pty.SlavePath);
    // A second component must be refused while the first holds the port, and succeeds once the
    // first has stopped.
    EXPECT_FALSE(second.StartComm());
    Comm.StopComm();
    EXPECT_TRUE(second.StartComm());
    second.StopComm();
}

TEST_F(Comm32OnPty, LogFileIsCreatedEmptyAndGetsNoTraffic) {
    const std::string log = ::testing::TempDir() + "comm32-log.txt";
    {
        // The file starts with old contents so the size check shows the start truncated it.
        std::ofstream old(log);
        old << "old contents";
    }
    Comm.SetCommsLogFileName(log);
    ASSERT_TRUE(Comm.StartComm());
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    ASSERT_TRUE(Comm.WriteCommData("abc", 3));
    EXPECT_EQ(ReadBytes(Pty.Master, 3), "abc");
    ASSERT_TRUE(WriteAll(Pty.Master, "def"));
    ASSERT_TRUE(Events.Wait([&] { return Events.Received() == "def"; }));
    Comm.StopComm();
    // Traffic in both directions has passed, yet the file is still empty.
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    std::filesystem::remove(log);
}

TEST_F(Comm32OnPty, ModemLineCallsFailOnADeviceWithoutLinesButStartSucceeds) {
    // RTS and DTR are requested before the start; the start succeeds although the pseudo-terminal
    // has no modem lines, while the explicit calls below fail.
    Comm.SetRtsControl(tRtsEnable);
    Comm.SetDtrControl(tDtrEnable);
    ASSERT_TRUE(Comm.StartComm());
    EXPECT_FALSE(Comm.TurnRtsOn()) << "a pseudo-terminal has no modem lines";
    EXPECT_FALSE(Comm.TurnDtrOff());
}

TEST(Comm32Closed, ModemLineCallsFailWhenClosed) {
    TComm32 comm;
    EXPECT_FALSE(comm.TurnRtsOn());
    EXPECT_FALSE(comm.TurnRtsOff());
    EXPECT_FALSE(comm.TurnDtrOn());
    EXPECT_FALSE(comm.TurnDtrOff());
    // Stop and purge on a component that was never opened are called so the test shows they return
    // without failing.
    comm.StopComm();
    comm.PurgeTheComms();
}

TEST(Comm32Closed, DefaultsAreThoseOfTheComponent) {
    TComm32 comm;
    EXPECT_EQ(comm.BaudRate(), tbr9600);
    EXPECT_EQ(comm.Parity(), tpNone);
    EXPECT_EQ(comm.DataBits(), tdbEight);
    EXPECT_EQ(comm.StopBits(), tsbOne);
    EXPECT_EQ(comm.RtsControl(), tRtsDisable);
    EXPECT_EQ(comm.DtrControl(), tDtrEnable);
    EXPECT_FALSE(comm.XonXoff());
    EXPECT_FALSE(comm.NullStrip());
    EXPECT_EQ(comm.ReadTimeout(), 150u);
    EXPECT_EQ(comm.CommPort(), "COM1");
    EXPECT_EQ(comm.CommsLogFileName(), "");
    EXPECT_FALSE(comm.IsOpen());
}

TEST(Comm32Closed, PrepareLineSetsNineSixHundredEightBitsAndThePort) {
    TComm32 comm;
    comm.SetBaudRate(tbr300);
    comm.SetDataBits(tdbSeven);
    // PrepareLine is called through the SerialLink base reference; it resets rate and data bits to
    // 9600 and eight and sets the port, whatever was chosen before.
    SerialLink& link = comm;
    link.PrepareLine("COM7");
    EXPECT_EQ(comm.BaudRate(), tbr9600);
    EXPECT_EQ(comm.DataBits(), tdbEight);
    EXPECT_EQ(comm.CommPort(), "COM7");
}

class Comm32Refuses : public ::testing::TestWithParam<std::string> {};

TEST_P(Comm32Refuses, DevicesThatAreNotSerialPorts) {
    const std::string folder = ::testing::TempDir() + "comm32-refuses";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder + "/regular") << "not a device"; }
    std::string port = GetParam();
    // A value starting with "@" names an entry in the temporary folder; "@" alone becomes the
    // folder path itself with a trailing slash, while "" and the other values are used as given.
    if (port.rfind("@", 0) == 0) port = folder + "/" + port.substr(1);

    TComm32 comm;
    comm.SetCommPort(port);
    EXPECT_FALSE(comm.StartComm()) << port;
    EXPECT_FALSE(comm.IsOpen());
    // A refused start must also leave the component closed to writes.
    EXPECT_FALSE(comm.WriteCommData("x", 1));
}

INSTANTIATE_TEST_SUITE_P(Paths, Comm32Refuses,
                         ::testing::Values("@missing",   // a path that does not exist
                                           "@regular",   // a regular file
                                           "@",          // a folder
                                           "/dev/null",  // a character device without termios
                                           "NOTACOM",    // a name that maps to nothing
                                           ""));

// A ports/COMn link to something other than a terminal is refused before the target is
// ever opened: opening some devices acts on them. inotify sees every open of the target.
class Comm32NeverOpens : public ::testing::TestWithParam<std::string> {};

TEST_P(Comm32NeverOpens, TargetsThatAreNotTerminals) {
    // Each parameter gets its own folder, cleared first so leftovers of an earlier run cannot make
    // the link or node fail to be created.
    const std::string data = ::testing::TempDir() + "comm32-never-opens-" + GetParam() + "/";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "ports");
    const std::string target = data + "target";
    if (GetParam() == "fifo") {
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    } else if (::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
        GTEST_SKIP() << "cannot make device nodes here";
    }
    std::filesystem::create_symlink(target, data + "ports/COM4");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch reports every open of the target itself, not of the link that points to it.
    ASSERT_GE(::inotify_add_watch(watch, target.c_str(), IN_OPEN), 0);

    TComm32 comm(data);
    comm.SetCommPort("COM4");
    EXPECT_FALSE(comm.StartComm());
    alignas(inotify_event) char events[4096];
    // The inotify descriptor is non-blocking, so the read fails when no open event was queued; any
    // successful read means the component opened the target.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the target was opened";
    ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(Targets, Comm32NeverOpens, ::testing::Values("fifo", "zero"));

TEST(Comm32Ports, ComNameFindsTheDeviceInThePortsFolder) {
    PtyPair pty;
    const std::string data = ::testing::TempDir() + "comm32-data/";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "ports");
    std::filesystem::create_symlink(pty.SlavePath, data + "ports/COM3");

    // The constructor's data folder holds the ports directory where COM names are looked up.
    TComm32 comm(data);
    CommRecorder events(comm);
    comm.PrepareLine("COM3");
    ASSERT_TRUE(comm.StartComm());
    ASSERT_TRUE(comm.WriteCommData("via link", 8));
    EXPECT_EQ(ReadBytes(pty.Master, 8), "via link");
    // The component keeps reporting the COM name it was given, not the device the link leads to.
    EXPECT_EQ(comm.CommPort(), "COM3");
    comm.StopComm();

    // An entry that points nowhere is not replaced by /dev/ttyS4.
    std::filesystem::create_symlink(data + "ports/absent", data + "ports/COM5");
    comm.PrepareLine("COM5");
    // The COM5 link points at a missing entry, so the start must fail.
    EXPECT_FALSE(comm.StartComm());
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace lecterna
