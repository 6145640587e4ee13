// The reply parser fed byte by byte: whole replies, "B" answers, noise between and inside
// frames, odd stand digits and a long run of garbage.
#include "stands/ReplyParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ReplyText.h"

namespace lecterna {
namespace {

using namespace std::string_literals;

// One recorded callback. For 'B' answers only kind and stand are filled.
struct Seen {
    char kind;  // 'A' height report, 'B' no height
    int stand;
    std::string height;
    // The parser's running byte sum, not reduced modulo 256, so it can exceed 255.
    int sum;
    std::string checksum;
};

// The fixture is its own ReplyEvents sink. FParser is built with *this, so its callbacks land in
// the private overrides below and are recorded in Events in arrival order.
class ReplyParserTest : public ::testing::Test, private ReplyEvents {
protected:
    // Bytes reach the parser only one at a time, through ParseReplyChar.
    void Feed(const std::string& bytes) {
        for (const char c : bytes) FParser.ParseReplyChar(c);
    }

    std::vector<Seen> Events;
    ReplyParser FParser{*this};

private:
    // By the time a height report is announced, the parser must already be back in state 0 and
    // ReplyValid must accept the reply. Every field is then copied out.
    void HeightReportComplete() override {
        EXPECT_EQ(FParser.ReplyState(), 0);
        EXPECT_TRUE(ReplyValid(FParser));
        Events.push_back(
            {'A', FParser.ReplyStand(), FParser.ReplyHeightText(), FParser.ReplySum(), FParser.ReplyChecksumText()});
    }
    void NoHeightAnswer() override { Events.push_back({'B', FParser.ReplyStand(), "", 0, ""}); }
};

TEST_F(ReplyParserTest, WorkedReplyReportsStandOneAt125C) {
    // Replies open with ':' rather than the '*' of commands, and the stand digit '1' is reported
    // as index 0.
    Feed("\x3A\x31\x41\x31\x32\x35\x43\x34\x44\x0D\x0A");
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].kind, 'A');
    EXPECT_EQ(Events[0].stand, 0);
    EXPECT_EQ(Events[0].height, "125C");
    EXPECT_EQ(Events[0].checksum, "4D");
    // The running sum follows the command checksum rule over the six characters.
    EXPECT_EQ(Events[0].sum, '1' + 'A' + '1' + '2' + '5' + 'C');
    // The sum is 0x14D, 333; only its low byte matches the checksum text.
    EXPECT_EQ(Events[0].sum % 256, 0x4D);
    EXPECT_EQ(FParser.ReplyState(), 0);
}

// Nine bytes take the parser through states 1 to 8 and back to 0 on the last checksum character.
// The report fires without any CR LF.
TEST_F(ReplyParserTest, StateAdvancesOneByteAtATime) {
    const std::string reply = ":1A125C4D";
    const int states[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    for (std::size_t i = 0; i < reply.size(); ++i) {
        FParser.ParseReplyChar(reply[i]);
        EXPECT_EQ(FParser.ReplyState(), states[i]) << "after byte " << i;
    }
    EXPECT_EQ(Events.size(), 1u);
}

// A 'B' straight after the stand digit ends the frame at once; the digit '4' gives index 3.
TEST_F(ReplyParserTest, NoHeightAnswerEndsTheFrame) {
    Feed(":4B");
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].kind, 'B');
    EXPECT_EQ(Events[0].stand, 3);
    EXPECT_EQ(FParser.ReplyState(), 0);
    Feed("125C4D");  // what follows a "B" is noise until the next ":"
    EXPECT_EQ(Events.size(), 1u);
}

// 'Z' is neither 'A' nor 'B', so the frame is dropped at its third byte. The rest holds no ':' and
// is skipped until the next reply starts.
TEST_F(ReplyParserTest, FrameBrokenAfterTheStandDigitIsDropped) {
    Feed(":1Z125C4D\r\n");
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(FParser.ReplyState(), 0);
    Feed(test::HeightReply(2, 0x0BC0));
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].stand, 1);
    EXPECT_EQ(Events[0].height, "0BC0");
}

TEST_F(ReplyParserTest, NoiseAndTextLinesBetweenFramesAreSkipped) {
    // The s suffix keeps the embedded NUL in the literal. A '*' command echo, text lines and high
    // bytes produce nothing; only the two ':' frames are reported, stands 3 and 8 as indexes 2 and
    // 7.
    Feed("\r\nController ready\r\n*1Q12344C\r\n\x00\xFF\x80"s + test::HeightReply(3, 0x0BC0) + "junk" +
         test::HeightReply(8, 0x245A));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].stand, 2);
    EXPECT_EQ(Events[1].stand, 7);
    EXPECT_EQ(Events[1].height, "245A");
}

TEST_F(ReplyParserTest, BytesInsideAFrameAreTakenAsTheyCome) {
    // A ":" or a NUL in the height or checksum does not restart the parser.
    Feed(
        std::string(":1A1:5\0"
                    "4D",
                    9));
    // The explicit length 9 keeps the NUL. The four height bytes are copied exactly, colon and NUL
    // included.
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].height, std::string("1:5\0", 4));
    EXPECT_EQ(Events[0].checksum, "4D");
    // A ':' in the checksum position is stored like any other byte.
    Feed(":2A0000:C");
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[1].checksum, ":C");
}

struct DigitCase {
    char digit;
    int stand;
};

// Decimal digits give the digit minus one, and '0' wraps to 255. Each non-digit shown gives 0, and
// the frame still completes after its remaining seven bytes.
TEST_F(ReplyParserTest, StandDigitBecomesIndexModulo256) {
    const DigitCase cases[] = {{'1', 0}, {'8', 7}, {'9', 8},  {'0', 255}, {'A', 0},
                               {'z', 0}, {':', 0}, {'\0', 0}, {'\xFF', 0}};
    for (const DigitCase& c : cases) {
        // Events is cleared each round, so the size check sees only this frame.
        Events.clear();
        Feed(std::string(":") + c.digit + "A0000XX");
        ASSERT_EQ(Events.size(), 1u) << "digit " << int(c.digit);
        EXPECT_EQ(Events[0].stand, c.stand) << "digit " << int(c.digit);
    }
}

TEST_F(ReplyParserTest, GarbageWithoutColonNeverReports) {
    // A fixed seed keeps the 64 KiB of garbage the same on every run. Turning each ':' into ';'
    // leaves no byte that can open a frame.
    std::mt19937 random(20240611);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random() & 0xFF);
        if (c == ':') c = ';';
    }
    Feed(garbage);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(FParser.ReplyState(), 0);
}

TEST_F(ReplyParserTest, ParserRecoversAfterLongRandomGarbage) {
    // Here ':' may occur, so random frames can be reported and only their kinds are checked. A
    // real reply must still get through afterwards.
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    Feed(garbage);
    for (const Seen& seen : Events) ASSERT_TRUE(seen.kind == 'A' || seen.kind == 'B');
    const std::size_t before = Events.size();
    // At most six bytes finish any frame in progress, and "x" starts none.
    Feed("xxxxxxxx" + test::HeightReply(5, 0x1234));
    // GE rather than EQ, since the x bytes may complete a frame the garbage left open.
    ASSERT_GE(Events.size(), before + 1);
    EXPECT_EQ(Events.back().kind, 'A');
    EXPECT_EQ(Events.back().stand, 4);
    EXPECT_EQ(Events.back().height, "1234");
}

}  // namespace
}  // namespace lecterna
