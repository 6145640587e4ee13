// The stand controller simulator: its frames against the controller protocol's worked
// examples, and its behaviour on a real pseudo-terminal (answers, motion, silent and "B"
// stands, noise, split and paced replies, reopening, the frame and motion log).
#include "CommTestSupport.h"
#include "StandFrames.h"
#include "StandSimOptions.h"
#include "StandSimulator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace lecterna::standsim {
namespace {

using namespace lecterna::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds a command frame: "*", the stand number, the letter and the payload, then the checksum of
// that body and CR LF.
std::string Frame(int stand, char letter, const std::string& payload) {
    const std::string body = std::to_string(stand) + letter + payload;
    return "*" + body + FrameChecksum(body) + "\r\n";
}

// A query for the stand. Every query in these tests carries payload 1234.
std::string Query(int stand) { return Frame(stand, 'Q', "1234"); }

// Four upper-case hex digits, zero-padded; a count above FFFF prints more digits. For example,
// Hex4(4700) is "125C".
std::string Hex4(unsigned counts) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", counts);
    return text;
}

// These bodies have fixed checksums that FrameChecksum must reproduce, covering command letters A,
// L, X and Q.
TEST(StandFrames, ChecksumFollowsTheCommandExamples) {
    const std::pair<const char*, const char*> examples[] = {
        {"1A125C", "4D"}, {"3A0BC0", "59"}, {"8A245A", "55"}, {"2L0000", "3E"},
        {"3X0000", "4B"}, {"1Q1234", "4C"}, {"4Q1234", "4F"},
    };
    for (const auto& [body, checksum] : examples) EXPECT_EQ(FrameChecksum(body), checksum) << body;
    EXPECT_EQ(Frame(1, 'A', "125C"), "*1A125C4D\r\n");
}

// A reply starts with ":" and carries the height as hex counts: 4700 is 125C and 9306 is 245A. It
// uses the same checksum rule as a command with that body. A stand with no height answers only
// with its number and B.
TEST(StandFrames, RepliesCarryHexCountsAndTheCommandChecksumRule) {
    EXPECT_EQ(HeightReply(1, 4700), ":1A125C4D\r\n");
    EXPECT_EQ(HeightReply(8, 9306), ":8A245A55\r\n");
    EXPECT_EQ(HeightReply(3, 0), ":3A0000" + FrameChecksum("3A0000") + "\r\n");
    EXPECT_EQ(NoHeightReply(4), ":4B\r\n");
}

// The reader is fed one character at a time. "junk" before any "*" yields nothing, and the frame
// ended by a lone "\n" still counts, as the four expected frames show.
TEST(StandFrames, ReaderFindsFramesAmongNoise) {
    CommandFrameReader reader;
    std::vector<CommandFrame> frames;
    const std::string stream =
        "junk\r\n*1Q12*2Q12344D\r\n*1Q1234FF\n*1A1\r\n*1A1245C" + FrameChecksum("1A1245C") + "\r\n";
    for (const char c : stream) {
        if (auto frame = reader.Feed(c)) frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Text, "2Q12344D");  // a "*" inside a frame starts it again
    EXPECT_TRUE(frames[0].WellFormed);
    EXPECT_TRUE(frames[0].ChecksumOk);
    EXPECT_EQ(frames[0].StandNumber, 2);
    EXPECT_EQ(frames[0].Letter, 'Q');
    EXPECT_EQ(frames[0].Payload, "1234");
    EXPECT_TRUE(frames[1].WellFormed);
    EXPECT_FALSE(frames[1].ChecksumOk);
    // "1A1" is too short, so it is the only frame that is not well formed.
    EXPECT_FALSE(frames[2].WellFormed);
    EXPECT_TRUE(frames[3].ChecksumOk);
    EXPECT_EQ(frames[3].Payload, "1245C");  // counts above FFFF lengthen the payload
}

// Time that moves only when the test moves it; read from the simulator's thread.
class ManualSimClock {
public:
    // Ticks are kept as an atomic count because the simulator's thread reads Now while the test
    // thread calls Advance.
    SimClock::time_point Now() const { return SimClock::time_point(SimClock::duration(FTicks.load())); }
    void Advance(SimClock::duration by) { FTicks += by.count(); }
    // The lambda holds this pointer, so the clock must outlive the simulator. In the fixture, Time
    // is declared before Sim and is therefore destroyed after it.
    SimTimeSource Source() {
        return [this] { return Now(); };
    }

private:
    // Starts from the steady clock's current reading; after that, only Advance moves it.
    std::atomic<SimClock::rep> FTicks{SimClock::now().time_since_epoch().count()};
};

// A simulator on its own thread and a raw client on its pseudo-terminal.
class StandSimOnPty : public ::testing::Test {
protected:
    // Starts the simulator and opens its pseudo-terminal as a raw line; if either step fails,
    // ASSERT ends the test.
    void Launch(StandSimConfig config) {
        Sim = std::make_unique<StandSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(Sim->Start(error)) << error;
        Client = OpenRawLine(Sim->PortPath());
        ASSERT_GE(Client, 0);
    }
    // The client is closed before the simulator is destroyed.
    void TearDown() override {
        if (Client >= 0) ::close(Client);
        Sim.reset();
    }
    // Writes one frame and reads replySize bytes; 11 is the size of a height reply.
    std::string Ask(const std::string& frame, std::size_t replySize = 11) {
        EXPECT_TRUE(WriteAll(Client, frame));
        return ReadBytes(Client, replySize);
    }
    // Parses the four hex count digits at offset 3, which are "125C" in ":1A125C4D\r\n". A reply
    // of any other size gives 0xFFFFFFFF, which matches no expected height.
    unsigned Height(int stand) {
        const std::string reply = Ask(Query(stand));
        EXPECT_EQ(reply.size(), 11u) << reply;
        return reply.size() == 11 ? static_cast<unsigned>(std::stoul(reply.substr(3, 4), nullptr, 16)) : 0xFFFFFFFFu;
    }

    ManualSimClock Time;  // for the tests of travel; the others run on steady time
    std::unique_ptr<StandSimulator> Sim;
    int Client = -1;
};

TEST_F(StandSimOnPty, QueryIsAnsweredWithTheHeightInCounts) {
    StandSimConfig config;
    // Stand 2 sits between the two set heights and is given 0 counts.
    config.Stands.StartCounts = {4700, 0, 9306};
    Launch(config);
    EXPECT_EQ(Ask(Query(1)), ":1A125C4D\r\n");
    EXPECT_EQ(Ask(Query(3)), ":3A245A" + FrameChecksum("3A245A") + "\r\n");
    EXPECT_EQ(Ask(Query(2)), ":2A0000" + FrameChecksum("2A0000") + "\r\n");
    // Each query counts as one received frame.
    EXPECT_EQ(Sim->FramesReceived(), 3u);
}

// The stands' travel runs on a clock the test moves. Each step moves it after an answered
// query, so the simulator has carried out every frame before; no test waits for travel.
struct TravelStep {
    // How far the clock moves before the step's optional frame and its query.
    SimClock::duration advance;
    std::string frameFirst;  // a frame for stand 1 sent after the move; empty: none
    unsigned height;         // stand 1's height then, in counts
};

struct TravelCase {
    const char* name;
    unsigned startCounts;
    double speed;  // counts per second
    std::string command;
    std::vector<TravelStep> steps;
};

// Runs each TravelCase on the pty fixture, with the simulator on the manual clock.
class StandTravel : public StandSimOnPty, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(StandTravel, FollowsTheClock) {
    const TravelCase& c = GetParam();
    StandSimConfig config;
    config.Stands.StartCounts = {c.startCounts};
    config.Stands.Speed = c.speed;
    config.Clock = Time.Source();
    Launch(config);
    // The travel command gets no answer; the query of the first step is what shows it was carried
    // out.
    ASSERT_TRUE(WriteAll(Client, c.command));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const TravelStep& step = c.steps[i];
        Time.Advance(step.advance);
        if (!step.frameFirst.empty()) {
            ASSERT_TRUE(WriteAll(Client, step.frameFirst));
        }
        EXPECT_EQ(Height(1), step.height) << "step " << i;
    }
    // Stand 2 starts at 0 by default and must still read 0.
    EXPECT_EQ(Height(2), 0u) << "only the addressed stand moves";
}

// At 2000 counts/s from 0 towards 4700, the stand reads 2000, then 4000, then stops at 4700.
// Homing from 3760 at 4000/s loses 2000 counts per half second, giving 1760 and then 0. A speed of
// 0 jumps to the target at once.
INSTANTIATE_TEST_SUITE_P(
    Frames, StandTravel,
    ::testing::Values(
        TravelCase{"TargetAtTheSetSpeed",
                   0,
                   2000,
                   Frame(1, 'A', Hex4(4700)),
                   {{0s, "", 0}, {1s, "", 2000}, {1s, "", 4000}, {1s, "", 4700}, {1s, "", 4700}}},
        TravelCase{
            "TargetBelow", 4700, 1000, Frame(1, 'A', Hex4(1000)), {{0s, "", 4700}, {1s, "", 3700}, {3s, "", 1000}}},
        TravelCase{"NoSpeedMovesAtOnce", 0, 0, Frame(1, 'A', Hex4(4700)), {{0s, "", 4700}}},
        TravelCase{"HomeTakesTheStandDownToZero",
                   3760,
                   4000,
                   Frame(1, 'L', "0000"),
                   {{0s, "", 3760}, {500ms, "", 1760}, {500ms, "", 0}, {1s, "", 0}}},
        // Stopped after 1.5 s; in 2 s more a moving stand would cover 2000 counts.
        TravelCase{"AbortStopsTheStandWhereItIs",
                   0,
                   1000,
                   Frame(1, 'A', Hex4(9000)),
                   {{0s, "", 0}, {1500ms, Frame(1, 'X', "0000"), 1500}, {2s, "", 1500}}}),
    [](const ::testing::TestParamInfo<TravelCase>& info) { return std::string(info.param.name); });

TEST_F(StandSimOnPty, SilentAndAbsentStandsDoNotAnswer) {
    StandSimConfig config;
    config.Stands.StandsPresent = 3;
    config.Stands.Silent = {2};
    config.Stands.StartCounts = {94, 188, 282};
    Launch(config);
    // The silent stand's query goes first: the only answer is the next stand's.
    ASSERT_TRUE(WriteAll(Client, Query(2) + Query(1)));
    // Twelve bytes are asked for while one reply has eleven, so the read runs out its 1 s and
    // shows that no second reply came.
    EXPECT_EQ(ReadBytes(Client, 12, 1s), HeightReply(1, 94));
    // Stand 5 lies beyond the three stands present, so neither its query nor its travel command is
    // answered.
    ASSERT_TRUE(WriteAll(Client, Query(5) + Frame(5, 'A', "0100") + Query(3)));
    EXPECT_EQ(ReadBytes(Client, 12, 1s), HeightReply(3, 282));
}

TEST_F(StandSimOnPty, StandsListedForBAnswerB) {
    StandSimConfig config;
    config.Stands.AnswerB = {4};
    Launch(config);
    // The B answer is five bytes long, so Ask reads only those five.
    EXPECT_EQ(Ask(Query(4), 5), ":4B\r\n");
    EXPECT_EQ(Ask(Query(3)), HeightReply(3, 0));
}

// A stuck controller sends ":3B" without pause and answers nothing; once the babble is over
// it answers queries again. BabbleFor ends it by itself.
TEST_F(StandSimOnPty, BabbleRepeatsTheStandsBAndIgnoresFramesUntilItEnds) {
    StandSimConfig config;
    config.Stands.Speed = 0;
    config.BabbleStand = 3;
    config.BabbleFor = 300ms;
    Launch(config);
    ASSERT_TRUE(Sim->Babbling());
    ASSERT_TRUE(WriteAll(Client, Query(1)));
    // The query sent during the babble gets no height reply: all 600 bytes are 200 repeats of
    // ":3B".
    const std::string babble = ReadBytes(Client, 3 * 200);
    ASSERT_EQ(babble.size(), 600u);
    for (std::size_t i = 0; i < babble.size(); i += 3) ASSERT_EQ(babble.substr(i, 3), ":3B") << i;

    // Ends within BabbleFor: drain what is left, then the line answers again.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Sim->Babbling() && std::chrono::steady_clock::now() < deadline) ReadBytes(Client, 65536, 20ms);
    ASSERT_FALSE(Sim->Babbling());
    // Drains the bytes still in flight, so the next read holds only the height reply.
    while (!ReadBytes(Client, 65536, 50ms).empty()) {}
    EXPECT_GE(Sim->BabbleBytes(), 600u);
    EXPECT_EQ(Ask(Query(1)), HeightReply(1, 0));

    // Switched on again from outside, and off.
    Sim->SetBabbling(true);
    // SetBabbling restarts the repeats at once, with no frame needed.
    EXPECT_EQ(ReadBytes(Client, 3), ":3B");
    Sim->SetBabbling(false);
}

TEST_F(StandSimOnPty, FramesWithABadChecksumAreIgnored) {
    StandSimConfig config;
    config.Stands.Speed = 0;
    Launch(config);
    // Neither frame with checksum 00 has any effect, the travel or the query. The only reply is
    // the valid query's, and it still shows height 0.
    ASSERT_TRUE(WriteAll(Client, "*1A125C00\r\n*1Q123400\r\n" + Query(1)));
    EXPECT_EQ(ReadBytes(Client, 12, 1s), HeightReply(1, 0));
}

TEST_F(StandSimOnPty, NoiseComesBeforeTheReplyAndHoldsNoColon) {
    StandSimConfig config;
    config.NoiseBytes = 40;
    Launch(config);
    // 40 noise bytes plus the 11 bytes of the reply.
    const std::string got = Ask(Query(1), 51);
    ASSERT_EQ(got.size(), 51u);
    EXPECT_EQ(got.substr(40), HeightReply(1, 0));
    // The noise contains no ":", so it cannot be taken for the start of a reply.
    EXPECT_EQ(got.substr(0, 40).find(':'), std::string::npos);
}

TEST_F(StandSimOnPty, KeepsServingWhenTheClientClosesAndReopens) {
    StandSimConfig config;
    Launch(config);
    EXPECT_EQ(Ask(Query(1)), HeightReply(1, 0));
    // Three rounds of closing and reopening the port; each new client must be answered.
    for (int round = 0; round < 3; ++round) {
        ::close(Client);
        Client = OpenRawLine(Sim->PortPath());
        ASSERT_GE(Client, 0);
        EXPECT_EQ(Ask(Query(2)), HeightReply(2, 0)) << "round " << round;
    }
}

TEST_F(StandSimOnPty, PacedRepliesTakeTheLineTimeOfTheirBytes) {
    StandSimConfig config;
    config.PaceOutput = true;
    config.PaceInput = true;
    Launch(config);
    // A byte on the line is 10 bits at 9600 baud, about 1.04 ms.
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);
    const auto sent = Clock::now();
    EXPECT_EQ(Ask(Query(1)), HeightReply(1, 0));
    // 11 bytes in, then 11 bytes out of which the first may start at once.
    EXPECT_GE(Clock::now() - sent, 21 * byteTime);
}

TEST_F(StandSimOnPty, ReplyDelayHoldsTheAnswerBack) {
    StandSimConfig config;
    config.ReplyDelay = 150ms;
    Launch(config);
    const auto sent = Clock::now();
    EXPECT_EQ(Ask(Query(1)), HeightReply(1, 0));
    EXPECT_GE(Clock::now() - sent, 150ms);
}

TEST_F(StandSimOnPty, FrameLogHasATimestampedLinePerFrame) {
    const std::string log = ::testing::TempDir() + "standsim-frames.log";
    std::filesystem::remove(log);
    StandSimConfig config;
    config.LogFile = log;
    Launch(config);
    EXPECT_EQ(Ask(Query(1)), HeightReply(1, 0));
    // The L frame with checksum 00 fails its check, so it is logged but not answered, and only
    // stand 2's query replies.
    ASSERT_TRUE(WriteAll(Client, "*2L000000\r\n" + Query(2)));
    EXPECT_EQ(ReadBytes(Client, 11), HeightReply(2, 0));

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One line per frame, the bad-checksum frame included.
    ASSERT_EQ(lines.size(), 3u);
    // "YYYY-MM-DD hh:mm:ss.mmm *frame"
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd *";
    for (const std::string& line : lines) {
        ASSERT_GT(line.size(), shape.size()) << line;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const bool digit = line[i] >= '0' && line[i] <= '9';
            EXPECT_TRUE(shape[i] == 'd' ? digit : line[i] == shape[i]) << line;
        }
    }
    EXPECT_NE(lines[0].find("*1Q12344C"), std::string::npos);
    EXPECT_NE(lines[1].find("*2L000000  bad checksum"), std::string::npos);
    std::filesystem::remove(log);
}

// The demo waits on these lines to know when a take has finished moving the stands.
TEST_F(StandSimOnPty, FrameLogTellsWhenStandsStartMovingAndComeToRest) {
    const std::string log = ::testing::TempDir() + "standsim-motion.log";
    std::filesystem::remove(log);
    StandSimConfig config;
    config.Stands.StartCounts = {0, 500};
    config.Stands.Speed = 1000;
    config.Clock = Time.Source();
    config.LogFile = log;
    Launch(config);
    // Stand 1 needs 1 s, stand 2 needs 2 s; stand 3 is sent where it already is.
    ASSERT_TRUE(WriteAll(Client, Frame(1, 'A', Hex4(1000)) + Frame(2, 'A', Hex4(2500)) + Frame(3, 'A', Hex4(0))));
    // Stand 3's query answers 0, which shows all three commands were read. Its target equals its
    // height, so it logs no start.
    EXPECT_EQ(Height(3), 0u);
    // After 1.5 s, stand 1 has covered its 1000 counts and stopped, while stand 2 has covered 1500
    // of its 2000 counts and reads 2000.
    Time.Advance(1500ms);
    EXPECT_EQ(Height(1), 1000u);
    EXPECT_EQ(Height(2), 2000u);
    Time.Advance(1s);
    EXPECT_EQ(Height(2), 2500u);
    EXPECT_EQ(Height(1), 1000u);
    // Arrived with no query since: the next frame for it logs the rest before the new start,
    // and no moment of all stands at rest.
    ASSERT_TRUE(WriteAll(Client, Frame(1, 'A', Hex4(3000))));
    EXPECT_EQ(Height(2), 2500u);  // the answer shows the frame before it was carried out
    Time.Advance(5s);
    // The clock has not moved since stand 1 reached 3000. This frame logs that rest, then the new
    // start from 3000. The query still reads 3000 because no time has passed.
    ASSERT_TRUE(WriteAll(Client, Frame(1, 'A', Hex4(0))));
    EXPECT_EQ(Height(1), 3000u);

    std::ifstream in(log);
    std::vector<std::string> motion;
    for (std::string line; std::getline(in, line);) {
        ASSERT_GT(line.size(), 24u) << line;
        // Index 24 is the first character after the timestamp. Frame lines have "*" there; motion
        // lines do not.
        if (line[24] != '*') motion.push_back(line.substr(24));  // past "YYYY-MM-DD hh:mm:ss.mmm "
    }
    const std::vector<std::string> expected = {
        "stand 1 moving from 0 counts",
        "stand 2 moving from 500 counts",
        "stand 1 at rest at 1000 counts",
        "stand 2 at rest at 2500 counts",
        "all stands at rest",
        "stand 1 moving from 1000 counts",
        "stand 1 at rest at 3000 counts",
        "stand 1 moving from 3000 counts",
    };
    EXPECT_EQ(motion, expected);
    std::filesystem::remove(log);
}

// Reads through TComm32 with a 20 ms read timeout. With 4-byte chunks sent 300 ms apart, the
// 11-byte reply arrives in at least two chunks that join into one frame.
TEST(StandSimWithComm32, SplitRepliesArriveAsSeveralChunksThatJoinUp) {
    StandSimConfig config;
    config.Stands.StartCounts = {4700};
    config.SplitBytes = 4;
    config.SplitGap = 300ms;
    StandSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;

    TComm32 comm;
    CommRecorder events(comm);
    comm.SetReadTimeout(20);
    comm.PrepareLine(sim.PortPath());
    ASSERT_TRUE(comm.StartComm());
    const std::string query = Query(1);
    ASSERT_TRUE(comm.WriteCommData(query.data(), static_cast<std::uint16_t>(query.size())));
    ASSERT_TRUE(events.Wait([&] { return events.ReceivedSize() >= 11; }));
    EXPECT_EQ(events.Received(), ":1A125C4D\r\n");
    EXPECT_GE(events.Chunks.size(), 2u);

    // The port can be closed and opened again without the simulator noticing.
    comm.StopComm();
    ASSERT_TRUE(comm.StartComm());
    ASSERT_TRUE(comm.WriteCommData(query.data(), static_cast<std::uint16_t>(query.size())));
    ASSERT_TRUE(events.Wait([&] { return events.ReceivedSize() >= 22; }));
    // The second reply follows the first 11 bytes in the same recorder.
    EXPECT_EQ(events.Received().substr(11), ":1A125C4D\r\n");
}

// Heights are given in units and then scaled: 50, 0 and 99 at --scale=100 become 5000, 0 and 9900
// counts. Millisecond values become durations.
TEST(StandSimOptions, OptionsFillTheConfiguration) {
    StandSimOptions options;
    std::string error;
    ASSERT_TRUE(ParseStandSimOptions({"--stands",
                                      "4",
                                      "--heights",
                                      "50,0,99",
                                      "--scale=100",
                                      "--speed",
                                      "300",
                                      "--silent",
                                      "2,3",
                                      "--answer-b",
                                      "4",
                                      "--noise",
                                      "3",
                                      "--split",
                                      "5",
                                      "--split-gap",
                                      "30",
                                      "--delay",
                                      "7",
                                      "--pace",
                                      "--pace-input",
                                      "--baud",
                                      "19200",
                                      "--log",
                                      "/tmp/f.log",
                                      "--link",
                                      "/tmp/d/ports/COM1",
                                      "--device",
                                      "/dev/ttyUSB9",
                                      "--seed",
                                      "9",
                                      "--babble",
                                      "3",
                                      "--babble-for=1500",
                                      "--babble-deaf"},
                                     options, error))
        << error;
    const StandSimConfig& c = options.Config;
    EXPECT_EQ(c.Stands.StandsPresent, 4);
    EXPECT_EQ(c.Stands.StartCounts[0], 5000u);
    EXPECT_EQ(c.Stands.StartCounts[1], 0u);
    EXPECT_EQ(c.Stands.StartCounts[2], 9900u);
    EXPECT_EQ(c.Stands.Speed, 300.0);
    EXPECT_EQ(c.Stands.Silent, (std::set<int>{2, 3}));
    EXPECT_EQ(c.Stands.AnswerB, (std::set<int>{4}));
    EXPECT_EQ(c.NoiseBytes, 3);
    EXPECT_EQ(c.SplitBytes, 5);
    EXPECT_EQ(c.SplitGap, 30ms);
    EXPECT_EQ(c.ReplyDelay, 7ms);
    EXPECT_TRUE(c.PaceOutput);
    EXPECT_TRUE(c.PaceInput);
    EXPECT_EQ(c.Baud, 19200);
    EXPECT_EQ(c.LogFile, "/tmp/f.log");
    EXPECT_EQ(c.Device, "/dev/ttyUSB9");
    EXPECT_EQ(c.Seed, 9u);
    EXPECT_EQ(c.BabbleStand, 3);
    EXPECT_EQ(c.BabbleFor, 1500ms);
    EXPECT_TRUE(c.BabbleDeaf);
    EXPECT_EQ(options.Link, "/tmp/d/ports/COM1");
    EXPECT_FALSE(options.Help);
}

TEST(StandSimOptions, BadOptionsAreRefused) {
    // Each case must be refused with an error text: stand counts 9 and 0, an empty list item, a
    // non-number, nine heights, a missing value, an unknown option, a value on a flag, a zero
    // scale or babble time, a negative delay, and babble stand 9.
    const std::vector<std::vector<std::string>> bad = {
        {"--stands", "9"},
        {"--stands", "0"},
        {"--silent", "1,,2"},
        {"--answer-b", "x"},
        {"--heights", "1,2,3,4,5,6,7,8,9"},
        {"--speed"},
        {"--wobble"},
        {"--pace=1"},
        {"--scale", "0"},
        {"--delay", "-1"},
        {"--babble", "9"},
        {"--babble-for", "0"},
        {"--babble-deaf=1"},
    };
    // The first argument names the failing case in the message.
    for (const auto& args : bad) {
        StandSimOptions options;
        std::string error;
        EXPECT_FALSE(ParseStandSimOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// The usage text must mention every option, --help included.
TEST(StandSimOptions, HelpNamesEveryOption) {
    const std::string usage = StandSimUsage();
    for (const char* option :
         {"--device",   "--link",  "--stands", "--heights",   "--scale",      "--speed",       "--silent",
          "--answer-b", "--noise", "--split",  "--split-gap", "--delay",      "--pace",        "--pace-input",
          "--baud",     "--log",   "--seed",   "--babble",    "--babble-for", "--babble-deaf", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace lecterna::standsim
