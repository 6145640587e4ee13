// OSC datagrams as they arrive, without a socket: the allow-list before anything else,
// bundles timed now, in the past and for later, malformed packets, unknown addresses and wrong
// argument types, all dropped with one short line naming the sender; the verbs that come out
// and what the command surface does with them; and the log's bound under a flood. Packets are
// written here byte by byte, apart from the decoder under test.
#include "remote/OscDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandRig.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

// OSC 1.0's encoding: strings padded with zeros to four bytes, numbers big-endian.
class Osc {
public:
    // The tag string starts as "," and each argument appends its type letter; every argument
    // method returns *this so calls can be chained.
    explicit Osc(std::string address) : FAddress(std::move(address)) {}
    Osc& Int(std::int32_t v) {
        FTags += 'i';
        Word(static_cast<std::uint32_t>(v));
        return *this;
    }
    // The float's IEEE bits are copied out and written like an int; for example, 1.0f is written
    // as 3F 80 00 00.
    Osc& Float(float f) {
        FTags += 'f';
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        Word(bits);
        return *this;
    }
    Osc& Str(const std::string& s) {
        FTags += 's';
        Padded(FArguments, s);
        return *this;
    }
    // For Osc("/lecterna/abort"), the 15-byte address is padded to 16 and "," to 4, giving 20
    // bytes with no arguments.
    std::string Bytes() const {
        std::string out;
        Padded(out, FAddress);
        Padded(out, FTags);
        return out + FArguments;
    }
    // The implicit conversion lets a built message stand wherever a std::string is expected, as in
    // the case tables.
    operator std::string() const { return Bytes(); }

    // At least one zero is always added: a length that is already a multiple of four gets four
    // zeros, so the string still ends in its terminator. "/lecterna/preset/take" (21 bytes)
    // becomes 24.
    static void Padded(std::string& out, const std::string& s) {
        out += s;
        out.append(4 - s.size() % 4, '\0');
    }

private:
    // Most significant byte first.
    void Word(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) FArguments += static_cast<char>((v >> shift) & 0xff);
    }
    std::string FAddress;
    std::string FTags = ",";
    std::string FArguments;
};

// Eight bytes of "#bundle" plus its zero, then the time tag big-endian, then each element behind
// its own 4-byte big-endian size.
std::string Bundle(std::uint64_t timeTag, const std::vector<std::string>& elements) {
    std::string b("#bundle\0", 8);
    for (int shift = 56; shift >= 0; shift -= 8) b += static_cast<char>((timeTag >> shift) & 0xff);
    for (const std::string& e : elements) {
        const auto n = static_cast<std::uint32_t>(e.size());
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((n >> shift) & 0xff);
        b += e;
    }
    return b;
}

// The time the dispatcher's second clock always reports; bundle time tags in the tests are placed
// relative to it.
constexpr std::uint64_t kNow = 0xE000'0000'0000'0000ULL;

// Dereferences the parse result, so it is only given literal addresses; the ":50000" text is what
// the drop lines are checked for.
OscSender From(const char* text) { return OscSender{*ParseIpAddress(text), std::string(text) + ":50000"}; }

// Folds only a to z; given to CommandRig, and "CHAIR" reaches the preset named "Chair" in the
// tests below.
std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

class OscDispatchTest : public ::testing::Test, protected test::CommandRig {
protected:
    OscDispatchTest() : CommandRig(AsciiUpper) {
        presets[2].ID = u"Chair";
        runOrder.RunOrderList = {"2", "6"};
        runOrder.RunOrderPosition = 1;
        cycle.StartComms(false);
        dispatch.SetAllowList(OscAllowList::Parse("127.0.0.1, 192.168.1.0/24").List);
        // The previous sink is kept so the destructor can put it back.
        previous = SetCoreLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~OscDispatchTest() override { SetCoreLogSink(previous); }

    // The commands the datagram named, as the program carries them out.
    OscDrop Handle(const std::string& packet, const char* sender = "127.0.0.1") {
        std::vector<RemoteCommand> commands;
        // Each command the packet produced is run against the rig's command surface and recorded
        // as "description (outcome)".
        const OscDrop drop = dispatch.Handle(packet.data(), packet.size(), From(sender), commands);
        for (const RemoteCommand& c : commands)
            heard.push_back(DescribeRemoteCommand(c) + " (" + RequestOutcomeText(RunRemoteCommand(c, this->commands)) +
                            ")");
        return drop;
    }

    // The log clock, advanced by hand. The flood test's values 0 to 499 span what its comment
    // calls half a second.
    std::int64_t now = 0;
    OscDispatch dispatch{[this] { return now; }, [] { return kNow; }};
    std::vector<std::string> heard;
    std::vector<std::string> lines;
    CoreLogSink previous;
};

TEST_F(OscDispatchTest, WhatIsDroppedIsDroppedWithItsSenderOnOneShortLineAndTheSlotStaysEmpty) {
    const std::string take = Osc("/lecterna/preset/take").Int(3);
    const std::string unterminated = "/lecterna/preset/take";  // 21 bytes, no end, no padding
    // Cuts off the int argument, leaving the ",i" tag with no data behind it.
    const std::string shortArgument = take.substr(0, take.size() - 4);
    const std::string badTag("/lecterna/abort\0,\x01\0\0", 20);
    // An address padded to 24 bytes, a tag string of "," plus 10,000 'f', and then 40,000 zero
    // bytes: one four-byte float per tag. The packet is complete, so it is dropped for its
    // arguments and not as malformed.
    std::string manyTags("/lecterna/preset/take\0\0\0", 24);
    Osc::Padded(manyTags, "," + std::string(10'000, 'f'));
    manyTags += std::string(40'000, '\0');
    struct Case {
        const char* Name;
        std::string Packet;
        const char* Sender;
        OscDrop Drop;
    };
    const Case cases[] = {
        {"refused loopback address", take, "127.0.0.2", OscDrop::NotAllowed},
        {"outside the range", take, "192.168.2.1", OscDrop::NotAllowed},
        {"an abort from outside too", Osc("/lecterna/abort"), "10.0.0.1", OscDrop::NotAllowed},
        {"a bundle for later", Bundle(kNow + (60ULL << 32), {take}), "127.0.0.1", OscDrop::TimedBundle},
        {"a bundle for later inside one for now", Bundle(1, {Bundle(kNow + 1, {take})}), "127.0.0.1",
         OscDrop::TimedBundle},
        {"bundles nested too deep", Bundle(1, {Bundle(1, {Bundle(1, {Bundle(1, {Bundle(1, {take})})})})}), "127.0.0.1",
         OscDrop::Malformed},
        {"a bundle cut short", Bundle(1, {take}).substr(0, 22), "127.0.0.1", OscDrop::Malformed},
        {"a bundle element's size past its end", Bundle(1, {take}) + std::string("\0\0\1\0", 4), "127.0.0.1",
         OscDrop::Malformed},
        {"empty", std::string(), "127.0.0.1", OscDrop::Malformed},
        {"not OSC", "GET / HTTP/1.1\r\n\r\n", "127.0.0.1", OscDrop::Malformed},
        {"unterminated address", unterminated, "127.0.0.1", OscDrop::Malformed},
        {"argument cut short", shortArgument, "127.0.0.1", OscDrop::Malformed},
        {"bad type tag", badTag, "127.0.0.1", OscDrop::Malformed},
        {"unknown address", Osc("/lecterna/dance"), "127.0.0.1", OscDrop::UnknownAddress},
        {"a pattern", Osc("/lecterna/*"), "127.0.0.1", OscDrop::UnknownAddress},
        {"float entry", Osc("/lecterna/runorder/take").Float(1.0f), "127.0.0.1", OscDrop::WrongArguments},
        {"float preset", Osc("/lecterna/preset/take").Float(3.0f), "192.168.1.20", OscDrop::WrongArguments},
        {"next with an argument", Osc("/lecterna/runorder/next").Int(1), "127.0.0.1", OscDrop::WrongArguments},
        {"a number and a name", Osc("/lecterna/preset/take").Int(1).Str("Chair"), "127.0.0.1", OscDrop::WrongArguments},
        {"ten thousand type tags", manyTags, "127.0.0.1", OscDrop::WrongArguments},
        // A blob that claims nearly 4 GiB: read past the packet by the codec unless refused first.
        {"a blob longer than the packet",
         std::string("/lecterna/preset/take\0\0\0,sb\0x\0\0\0\xff\xff\xff\xff\0\0\0\0", 40), "127.0.0.1",
         OscDrop::Malformed},
        {"a string argument without its end", std::string("/lecterna/preset/take\0\0\0,s\0\0abcd", 32), "127.0.0.1",
         OscDrop::Malformed},
        {"an unknown type tag", std::string("/lecterna/abort\0,Q\0\0", 20), "127.0.0.1", OscDrop::Malformed},
    };
    for (const Case& c : cases) {
        lines.clear();
        now += 10'000;  // a fresh log window for each case
        EXPECT_EQ(Handle(c.Packet, c.Sender), c.Drop) << c.Name;
        EXPECT_EQ(cycle.PendingCommand(), StandCommand::None) << c.Name;
        // Exactly one line per dropped packet, and it is checked below for the sender's text and
        // for its length.
        ASSERT_EQ(lines.size(), 1u) << c.Name;
        EXPECT_NE(lines[0].find(std::string(c.Sender) + ":50000"), std::string::npos) << c.Name << ": " << lines[0];
        EXPECT_NE(lines[0].find("dropped"), std::string::npos) << c.Name;
        EXPECT_LE(lines[0].size(), 200u) << c.Name << ": " << lines[0];
    }
    // None of the drops reached the command surface, and the rig's positions are as the
    // constructor set them.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(runOrder.RunOrderPosition, 1);
    EXPECT_EQ(database.DatabaseRow, 1);
}

TEST_F(OscDispatchTest, AllowedVerbsReachTheSlotAndAnAbortIsObeyedWhateverItCarries) {
    EXPECT_EQ(Handle(Osc("/lecterna/runorder/take").Int(2)), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::RunOrderTake);
    EXPECT_EQ(runOrder.RunOrderPosition, 2);
    // Cleared so that the next take is not refused behind the run order take still pending.
    cycle.SetPendingCommand(StandCommand::None);
    EXPECT_EQ(Handle(Osc("/lecterna/preset/take").Str("CHAIR"), "192.168.1.20"), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    EXPECT_EQ(database.DatabaseRow, 3);
    // A desk's generic button sends its value with the address.
    EXPECT_EQ(Handle(Osc("/lecterna/abort").Float(1.0f)), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    // An Abort waits: a take is answered, refused, and leaves it there.
    EXPECT_EQ(Handle(Osc("/lecterna/preset/take").Int(3)), OscDrop::None);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    // In the order of the Handle calls; the final take is answered but refused.
    const std::vector<std::string> expected = {"take run order entry 2 (accepted)",
                                               "take preset named \"CHAIR\" (accepted)", "abort (accepted)",
                                               "take preset 3 (refused)"};
    EXPECT_EQ(heard, expected);
}

TEST_F(OscDispatchTest, ABundleForNowOrThePastIsCarriedOutMessageByMessage) {
    const std::string take = Osc("/lecterna/preset/take").Int(3);
    const std::string abort = Osc("/lecterna/abort");
    struct Case {
        const char* Name;
        std::string Packet;
        std::vector<std::string> Heard;
    };
    const Case cases[] = {
        {"immediately", Bundle(1, {take, abort}), {"take preset 3 (accepted)", "abort (accepted)"}},
        {"a second ago", Bundle(kNow - (1ULL << 32), {take}), {"take preset 3 (accepted)"}},
        {"nested",
         Bundle(1, {Bundle(1, {take}), Osc("/lecterna/runorder/next")}),
         {"take preset 3 (accepted)", "take the next run order entry (accepted)"}},
        {"empty", Bundle(1, {}), {}},
    };
    for (const Case& c : cases) {
        heard.clear();
        cycle.SetPendingCommand(StandCommand::None);
        runOrder.RunOrderPosition = 1;
        EXPECT_EQ(Handle(c.Packet), OscDrop::None) << c.Name;
        EXPECT_EQ(heard, c.Heard) << c.Name;
    }
    // A bad message inside stops the bundle there: what came before it was sent first.
    heard.clear();
    cycle.SetPendingCommand(StandCommand::None);
    // The bad element's drop reason is returned for the whole bundle, and the abort after it is
    // never carried out.
    EXPECT_EQ(Handle(Bundle(1, {take, Osc("/lecterna/dance"), abort})), OscDrop::UnknownAddress);
    EXPECT_EQ(heard, std::vector<std::string>{"take preset 3 (accepted)"});
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
}

TEST_F(OscDispatchTest, AFloodIsCountedInTheLogNotWrittenOut) {
    const std::string take = Osc("/lecterna/preset/take").Int(3);
    // Each round sends a refused sender's take, a malformed packet and an allowed take: 20,000
    // drops and 10,000 takes in all.
    for (int i = 0; i < 10'000; ++i) {
        now = i / 20;  // within half a second
        Handle(take, "127.0.0.2");
        Handle("junk", "127.0.0.1");
        Handle(take, "127.0.0.1");
    }
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::DatabaseTake);
    // 20,000 drops produce at most ten written lines.
    EXPECT_LE(lines.size(), 10u);  // a few of each of the two kinds dropped
    EXPECT_EQ(heard.size(), 10'000u);
    lines.clear();
    // Past the window, so FlushLog writes one summary line for each kind of drop.
    now = 1500;
    EXPECT_FALSE(dispatch.FlushLog());
    ASSERT_EQ(lines.size(), 2u);
    // 10,000 packets were refused; a count of 9995 more means five of them were written out
    // singly. The summary may be either of the two lines.
    const bool counted = lines[0].find(" 9995 more lines of the kind \"not allowed\"") != std::string::npos ||
                         lines[1].find(" 9995 more lines of the kind \"not allowed\"") != std::string::npos;
    EXPECT_TRUE(counted) << lines[0] << "\n" << lines[1];
}

}  // namespace
}  // namespace lecterna
