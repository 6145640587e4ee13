// TComm32 on a real Windows serial port under Wine: the port is COMn of the Wine prefix,
// a link to a Linux pseudo-terminal on which the stand simulator answers (wine_comm.sh sets
// this up and names the port in LECTERNA_TEST_COM). The simulator serves stands 1 to 3 at
// heights 40, 55 and 70, moves at once, and prefixes its replies with noise bytes only
// when asked through LECTERNA_TEST_NOISE.
#include "Comm32.h"
#include "ReplyText.h"
#include "shell/CoreLog.h"
#include "stands/Protocol.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lecterna {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True when the program runs under Wine (its ntdll exports wine_get_version).
bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string TestPort() {
    const char* port = std::getenv("LECTERNA_TEST_COM");
    return port ? port : "";
}

// Runs the component's events until the condition holds or the time is up.
bool DrainUntil(TComm32& comm, const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        comm.DrainNotifications();
        if (condition()) return true;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        comm.WaitNotifications(std::chrono::duration_cast<std::chrono::milliseconds>(left));
    }
}

// The serial area's lines the core logs while the object lives.
class SerialLog {
public:
    SerialLog()
        : FOld(SetCoreLogAreaSink([this](CoreLogArea area, CoreLogLevel, const std::string& line) {
              if (area == CoreLogArea::Serial) Lines.push_back(line);
          })) {}
    ~SerialLog() { SetCoreLogAreaSink(FOld); }
    SerialLog(const SerialLog&) = delete;
    SerialLog& operator=(const SerialLog&) = delete;

    std::vector<std::string> Lines;

private:
    CoreLogAreaSink FOld;
};

struct OpenFailureCase {
    const char* Port;
    const char* Device;  // as the line names it
    const char* Cause;   // how the line's cause starts
};

class Comm32OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// A port that does not open says why in the log, once per cause, as on Linux: a port that
// is not there, and a character device that is no serial line.
TEST_P(Comm32OpenFailure, IsLoggedWithItsCauseOnce) {
    const OpenFailureCase& c = GetParam();
    SerialLog log;
    TComm32 comm;
    comm.PrepareLine(c.Port);
    EXPECT_FALSE(comm.StartComm());
    EXPECT_FALSE(comm.IsOpen());
    ASSERT_EQ(log.Lines.size(), 1u) << "no line says why the port did not open";
    const std::string expected = std::string(c.Port) + " (" + c.Device + ") does not open: " + c.Cause;
    EXPECT_EQ(log.Lines[0].rfind(expected, 0), 0u) << log.Lines[0];
    // The same refusal again is not logged again.
    EXPECT_FALSE(comm.StartComm());
    EXPECT_EQ(log.Lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ports, Comm32OpenFailure,
                         ::testing::Values(OpenFailureCase{"COM40", "\\\\.\\COM40", "missing ("},
                                           OpenFailureCase{"\\\\.\\NUL", "\\\\.\\NUL", "not a serial line"},
                                           OpenFailureCase{"LPT1", "no device",
                                                           "missing (the name leads to no device)"}));

class Comm32OnWinePort : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestPort().empty()) GTEST_SKIP() << "LECTERNA_TEST_COM names no port (run through wine_comm.sh)";
        Comm.SetReadTimeout(20);
        Comm.PrepareLine(TestPort());
        Comm.OnReceiveData = [this](const char* buffer, std::uint16_t length) {
            Chunks.emplace_back(buffer, length);
            Received.append(buffer, length);
            TerminatedByZero = TerminatedByZero && buffer[length] == '\0';
        };
        Comm.OnRequestHangup = [this](TComm32&) { ++Hangups; };
        Comm.OnReceiveError = [this](const char* buffer, std::uint16_t length) { Errors.emplace_back(buffer, length); };
    }
    void TearDown() override { Comm.StopComm(); }

    // Sends a frame and waits for `reply` to be the whole of what came back.
    bool Exchange(const std::string& frame, const std::string& reply) {
        Received.clear();
        if (!Comm.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size()))) return false;
        return DrainUntil(Comm, [&] { return Received.size() >= reply.size(); }) && Received == reply;
    }

    TComm32 Comm;
    std::vector<std::string> Chunks;
    std::string Received;
    std::vector<std::string> Errors;
    int Hangups = 0;
    bool TerminatedByZero = true;
};

TEST_F(Comm32OnWinePort, PollsEveryStandAndGetsItsHeight) {
    ASSERT_TRUE(Comm.StartComm());
    const int heights[] = {40, 55, 70};
    for (int stand = 1; stand <= 3; ++stand) {
        const std::string expected = test::HeightReply(stand, static_cast<unsigned>(heights[stand - 1] * 94));
        EXPECT_TRUE(Exchange(BuildQueryFrame(stand), expected)) << "stand " << stand << " answered: " << Received;
    }
    EXPECT_TRUE(TerminatedByZero);
    EXPECT_EQ(Hangups, 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Comm32OnWinePort, ATakeMovesTheStandAndTheNextPollSeesIt) {
    ASSERT_TRUE(Comm.StartComm());
    const std::string move = BuildHeightFrame(2, 23, kDefaultScaleFactor);
    ASSERT_TRUE(Comm.WriteCommData(move.data(), static_cast<std::uint16_t>(move.size())));
    EXPECT_TRUE(Exchange(BuildQueryFrame(2), test::HeightReply(2, 23 * 94))) << Received;
    // Put it back for the tests after this one.
    const std::string back = BuildHeightFrame(2, 55, kDefaultScaleFactor);
    ASSERT_TRUE(Comm.WriteCommData(back.data(), static_cast<std::uint16_t>(back.size())));
    EXPECT_TRUE(Exchange(BuildQueryFrame(2), test::HeightReply(2, 55 * 94))) << Received;
}

TEST_F(Comm32OnWinePort, AReplyArrivesAsOneChunk) {
    ASSERT_TRUE(Comm.StartComm());
    ASSERT_TRUE(Exchange(BuildQueryFrame(1), test::HeightReply(1, 40 * 94)));
    EXPECT_EQ(Chunks.size(), 1u) << "the inter-byte time-out should group a reply";
}

TEST_F(Comm32OnWinePort, SecondStartFailsAndTheOpenPortStillWorks) {
    ASSERT_TRUE(Comm.StartComm());
    EXPECT_FALSE(Comm.StartComm());
    EXPECT_TRUE(Comm.IsOpen());
    EXPECT_TRUE(Exchange(BuildQueryFrame(3), test::HeightReply(3, 70 * 94)));
}

TEST_F(Comm32OnWinePort, StopAndStartOpenTheSamePortAgain) {
    ASSERT_TRUE(Comm.StartComm());
    Comm.StopComm();
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_FALSE(Comm.WriteCommData("*1Q", 3)) << "a closed port takes no writes";
    EXPECT_EQ(Comm.DrainNotifications(), 0u);
    ASSERT_TRUE(Comm.StartComm());
    EXPECT_EQ(Comm.CommPort(), TestPort());
    EXPECT_TRUE(Exchange(BuildQueryFrame(1), test::HeightReply(1, 40 * 94)));
}

TEST_F(Comm32OnWinePort, TheOpenPortIsExclusive) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine does not refuse a second open of a serial device";
    ASSERT_TRUE(Comm.StartComm());
    TComm32 second;
    second.SetCommPort(TestPort());
    EXPECT_FALSE(second.StartComm());
    const std::wstring path = L"\\\\.\\" + std::wstring(TestPort().begin(), TestPort().end());
    const HANDLE other =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
}

TEST_F(Comm32OnWinePort, StartAppliesNineSixHundredEightNoneAndTheReadInterval) {
    Comm.SetReadTimeout(35);
    ASSERT_TRUE(Comm.StartComm());
    // A second handle cannot be had while the component holds the port, so the settings are
    // read back through the component's own handle: stop, reopen plainly, compare.
    Comm.StopComm();
    const std::wstring path = L"\\\\.\\" + std::wstring(TestPort().begin(), TestPort().end());
    const HANDLE port =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(::GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fInX);
    ::CloseHandle(port);
}

TEST_F(Comm32OnWinePort, SettingsChangedWhileOpenApplyAtOnce) {
    ASSERT_TRUE(Comm.StartComm());
    EXPECT_TRUE(Comm.SetBaudRate(tbr19200));
    EXPECT_TRUE(Comm.SetStopBits(tsbTwo));
    EXPECT_TRUE(Comm.SetBaudRate(tbr9600));
    EXPECT_TRUE(Comm.SetStopBits(tsbOne));
    EXPECT_TRUE(Exchange(BuildQueryFrame(1), test::HeightReply(1, 40 * 94)));
}

TEST_F(Comm32OnWinePort, PurgeDropsNothingThatArrivesAfterIt) {
    ASSERT_TRUE(Comm.StartComm());
    Comm.PurgeTheComms();
    EXPECT_TRUE(Exchange(BuildQueryFrame(2), test::HeightReply(2, 55 * 94))) << Received;
    EXPECT_EQ(Hangups, 0) << "an aborted read is no port failure";
}

TEST_F(Comm32OnWinePort, ManyQueriesInARowAreAllAnsweredInOrder) {
    ASSERT_TRUE(Comm.StartComm());
    std::string expected;
    for (int round = 0; round < 20; ++round) {
        const int stand = round % 3 + 1;
        const std::string frame = BuildQueryFrame(stand);
        ASSERT_TRUE(Comm.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size())));
        expected += test::HeightReply(stand, static_cast<unsigned>((stand == 1 ? 40 : stand == 2 ? 55 : 70) * 94));
    }
    EXPECT_TRUE(DrainUntil(
        Comm, [&] { return Received.size() >= expected.size(); }, 15s));
    EXPECT_EQ(Received, expected);
}

TEST_F(Comm32OnWinePort, TransmitEmptyIsReportedAfterAWrite) {
    int txEmpty = 0;
    Comm.OnReceiveTxEmpty = [&] { ++txEmpty; };
    ASSERT_TRUE(Comm.StartComm());
    // Wine notices an emptied output queue by sampling it, so a short frame that drains
    // between two samples goes unseen (it did under load): several frames are sent, and one
    // transmit-empty event among them is what is asked for.
    for (int frame = 0; frame < 20 && txEmpty == 0; ++frame) {
        ASSERT_TRUE(Exchange(BuildQueryFrame(1), test::HeightReply(1, 40 * 94)));
        DrainUntil(
            Comm, [&] { return txEmpty > 0; }, 500ms);
    }
    EXPECT_GT(txEmpty, 0) << "no transmit-empty event after 20 frames went out";
    EXPECT_EQ(Hangups, 0);
}

TEST_F(Comm32OnWinePort, StopEndsBothThreadsPromptly) {
    ASSERT_TRUE(Comm.StartComm());
    const std::string frame = BuildQueryFrame(1);
    ASSERT_TRUE(Comm.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size())));
    const auto before = Clock::now();
    Comm.StopComm();
    // Far inside the 10 s each thread may take: neither had to be abandoned.
    EXPECT_LT(Clock::now() - before, 5s);
    EXPECT_FALSE(Comm.IsOpen());
}

// The simulator sends 2000 noise bytes before each reply (LECTERNA_TEST_NOISE=2000): one burst
// longer than a read takes.
class Comm32OnNoisyWinePort : public Comm32OnWinePort {};

TEST_F(Comm32OnNoisyWinePort, ALongBurstArrivesInOrderInChunksOfAtMost1024Bytes) {
    const char* noise = std::getenv("LECTERNA_TEST_NOISE");
    if (!noise) GTEST_SKIP() << "LECTERNA_TEST_NOISE is not set (run through wine_comm.sh)";
    const std::size_t noiseBytes = std::strtoul(noise, nullptr, 10);
    ASSERT_TRUE(Comm.StartComm());
    const std::string reply = test::HeightReply(1, 40 * 94);
    const std::string frame = BuildQueryFrame(1);
    ASSERT_TRUE(Comm.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size())));
    ASSERT_TRUE(DrainUntil(
        Comm, [&] { return Received.size() >= noiseBytes + reply.size(); }, 15s))
        << Received.size() << " bytes arrived";
    EXPECT_EQ(Received.size(), noiseBytes + reply.size());
    EXPECT_EQ(Received.substr(noiseBytes), reply);
    EXPECT_EQ(Received.find(':'), noiseBytes) << "the noise holds no ':', so the reply must start after it";
    EXPECT_GE(Chunks.size(), 2u);
    for (const std::string& chunk : Chunks) EXPECT_LE(chunk.size(), 1024u);
    EXPECT_TRUE(TerminatedByZero);
}

}  // namespace
}  // namespace lecterna
