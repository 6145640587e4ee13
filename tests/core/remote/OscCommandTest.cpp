// The OSC verbs: which address and argument types name which command (and every other one
// names none), and the command surface's answer to each, with the slot's rule that an Abort
// waiting for the line is not replaced from OSC.
#include "remote/OscCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandRig.h"

namespace lecterna {
namespace {

// The three helpers build arguments by type tag: 'i' carries the int32 value, 's' the text, and
// Other gives any other tag with an empty payload, for types the mapping must refuse or, for
// Abort, ignore.
OscArgument I(std::int32_t v) { return OscArgument{'i', v, {}}; }
OscArgument S(std::string text) { return OscArgument{'s', 0, std::move(text)}; }
OscArgument Other(char type) { return OscArgument{type, 0, {}}; }

TEST(OscCommandTest, AddressesAndArgumentTypesToCommands) {
    struct Case {
        std::string_view Address;
        std::vector<OscArgument> Arguments;
        std::optional<RemoteCommand> Command;  // none: refused
        // True only where the address itself names no verb; a known address with the wrong
        // arguments expects a refusal with this flag false, so the two kinds of refusal are told
        // apart.
        bool UnknownAddress = false;
    };
    const Case cases[] = {
        {"/lecterna/runorder/take", {I(3)}, RemoteCommand{RemoteVerb::RunOrderTake, 3, {}}},
        {"/lecterna/runorder/take", {}, RemoteCommand{RemoteVerb::RunOrderTake, std::nullopt, {}}},
        {"/lecterna/runorder/take", {Other('f')}, std::nullopt},  // a float is not an entry
        {"/lecterna/runorder/take", {S("3")}, std::nullopt},
        {"/lecterna/runorder/take", {I(1), I(2)}, std::nullopt},
        {"/lecterna/runorder/take", {Other('h')}, std::nullopt},  // int64 is not int32
        {"/lecterna/runorder/next", {}, RemoteCommand{RemoteVerb::RunOrderNext, std::nullopt, {}}},
        {"/lecterna/runorder/next", {I(1)}, std::nullopt},
        {"/lecterna/preset/take", {I(12)}, RemoteCommand{RemoteVerb::PresetTake, 12, {}}},
        {"/lecterna/preset/take",
         {S("Zoë Lind")},
         RemoteCommand{RemoteVerb::PresetTakeNamed, std::nullopt, "Zoë Lind"}},
        {"/lecterna/preset/take", {}, std::nullopt},
        {"/lecterna/preset/take", {I(1), S("x")}, std::nullopt},
        {"/lecterna/preset/take", {Other('T')}, std::nullopt},
        {"/lecterna/abort", {}, RemoteCommand{RemoteVerb::Abort, std::nullopt, {}}},
        // A desk's generic button sends its value: an Abort is never dropped for it.
        {"/lecterna/abort", {Other('f')}, RemoteCommand{RemoteVerb::Abort, std::nullopt, {}}},
        {"/lecterna/abort", {I(1), S("x")}, RemoteCommand{RemoteVerb::Abort, std::nullopt, {}}},
        // Addresses are matched as written: no patterns, no case folding, no trailing slash.
        {"/lecterna/*", {}, std::nullopt, true},
        {"/lecterna/abor?", {}, std::nullopt, true},
        {"/Lecterna/abort", {}, std::nullopt, true},
        {"/lecterna/abort/", {}, std::nullopt, true},
        {"/lecterna/speaker", {S("x")}, std::nullopt, true},  // feedback is not a command
        {"", {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const OscMapping mapping = MapOscMessage(c.Address, c.Arguments);
        if (c.Command) {
            // An assert, not an expectation: std::get on the wrong alternative would throw
            // std::bad_variant_access, and ASSERT_TRUE leaves the test before the get is reached.
            ASSERT_TRUE(std::holds_alternative<RemoteCommand>(mapping)) << c.Address;
            EXPECT_EQ(std::get<RemoteCommand>(mapping), *c.Command) << c.Address;
        } else {
            ASSERT_TRUE(std::holds_alternative<OscRefusal>(mapping)) << c.Address;
            const OscRefusal& refusal = std::get<OscRefusal>(mapping);
            EXPECT_EQ(refusal.UnknownAddress, c.UnknownAddress) << c.Address;
            EXPECT_FALSE(refusal.Why.empty());
        }
    }
    // The refusal names what came, so the log says what the desk sent.
    EXPECT_EQ(std::get<OscRefusal>(MapOscMessage("/lecterna/preset/take", {Other('f'), I(1)})).Why,
              "wants int32 preset or string name, got ,fi");
}

// Folds only a to z, so u"Zoë" becomes u"ZOë"; the rig is built with it, and the case sending
// "chair" expects the preset whose ID is "Chair" to be found.
std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

class OscRunTest : public ::testing::Test, protected test::CommandRig {
protected:
    // Presets 2 and 6 get identifiers, the run order holds three entries with the first one
    // current, and StartComms opens the stands' comms, without which a take is refused, as the
    // off-line test shows.
    OscRunTest() : CommandRig(AsciiUpper) {
        presets[2].ID = u"Chair";
        presets[6].ID = u"Panel";
        runOrder.RunOrderList = {"2", "6", "0"};
        runOrder.RunOrderPosition = 1;
        cycle.StartComms(false);
    }
    // Maps the message, then runs the command through the rig's command surface, so each case goes
    // through both the OSC mapping and the shared command path.
    RequestOutcome Run(std::string_view address, std::vector<OscArgument> arguments) {
        const OscMapping mapping = MapOscMessage(address, arguments);
        EXPECT_TRUE(std::holds_alternative<RemoteCommand>(mapping)) << address;
        return RunRemoteCommand(std::get<RemoteCommand>(mapping), commands);
    }
};

TEST_F(OscRunTest, EachCommandReachesTheSlotAsTheRemotes) {
    struct Case {
        std::string_view Address;
        std::vector<OscArgument> Arguments;
        RequestOutcome Outcome;
        StandCommand Pending;
        int Position;     // the run order's current entry afterwards
        int DatabaseRow;  // the database's selected row afterwards
    };
    // Entries and rows count from one: with three entries, take 2 selects the second and 4 or 0 is
    // no entry; preset 7 selects row 7, and "chair" finds presets[2] at row 3, so a row is the
    // index plus one. A take with no number takes the current entry, leaving the position at 1.
    const Case cases[] = {
        {"/lecterna/runorder/take", {I(2)}, RequestOutcome::Accepted, StandCommand::RunOrderTake, 2, 1},
        {"/lecterna/runorder/take", {}, RequestOutcome::Accepted, StandCommand::RunOrderTake, 1, 1},
        {"/lecterna/runorder/take", {I(4)}, RequestOutcome::NoSuchEntry, StandCommand::None, 1, 1},
        {"/lecterna/runorder/take", {I(0)}, RequestOutcome::NoSuchEntry, StandCommand::None, 1, 1},
        {"/lecterna/runorder/take", {I(-2147483647 - 1)}, RequestOutcome::NoSuchEntry, StandCommand::None, 1, 1},
        {"/lecterna/runorder/next", {}, RequestOutcome::Accepted, StandCommand::RunOrderTake, 2, 1},
        {"/lecterna/preset/take", {I(7)}, RequestOutcome::Accepted, StandCommand::DatabaseTake, 1, 7},
        {"/lecterna/preset/take", {I(501)}, RequestOutcome::NoSuchPreset, StandCommand::None, 1, 1},
        {"/lecterna/preset/take", {S("chair")}, RequestOutcome::Accepted, StandCommand::DatabaseTake, 1, 3},
        {"/lecterna/preset/take", {S("Nobody")}, RequestOutcome::NoSuchPreset, StandCommand::None, 1, 1},
        {"/lecterna/abort", {}, RequestOutcome::Accepted, StandCommand::Abort, 1, 1},
    };
    // Each case starts from entry 1, row 1 and an empty slot, so no case sees the previous one's
    // selection or pending command.
    for (const Case& c : cases) {
        runOrder.RunOrderPosition = 1;
        database.DatabaseRow = 1;
        cycle.SetPendingCommand(StandCommand::None);
        EXPECT_EQ(Run(c.Address, c.Arguments), c.Outcome) << c.Address;
        EXPECT_EQ(cycle.PendingCommand(), c.Pending) << c.Address;
        EXPECT_EQ(runOrder.RunOrderPosition, c.Position) << c.Address;
        EXPECT_EQ(database.DatabaseRow, c.DatabaseRow) << c.Address;
    }
}

TEST_F(OscRunTest, AnAbortWaitingForTheLineIsNotReplacedFromOsc) {
    // With the Abort pending, every form of take is refused, by number, current, next and by name;
    // the slot keeps the Abort and the run order still sits at entry 1.
    EXPECT_EQ(Run("/lecterna/abort", {}), RequestOutcome::Accepted);
    EXPECT_EQ(Run("/lecterna/preset/take", {I(3)}), RequestOutcome::Refused);
    EXPECT_EQ(Run("/lecterna/runorder/take", {I(2)}), RequestOutcome::Refused);
    EXPECT_EQ(Run("/lecterna/runorder/next", {}), RequestOutcome::Refused);
    EXPECT_EQ(Run("/lecterna/preset/take", {S("Panel")}), RequestOutcome::Refused);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    EXPECT_EQ(runOrder.RunOrderPosition, 1);  // a refused take selects nothing
    // A take waiting is replaced by an Abort from OSC.
    cycle.SetPendingCommand(StandCommand::DatabaseTake);
    EXPECT_EQ(Run("/lecterna/abort", {}), RequestOutcome::Accepted);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
}

TEST_F(OscRunTest, NothingIsTakenWhileTheStandsAreOffLine) {
    // The fixture opened comms, so they are stopped first; with the port made to fail, the second
    // StartComms leaves them closed.
    cycle.StopComms();
    port.StartSucceeds = false;
    cycle.StartComms(false);
    ASSERT_FALSE(cycle.CommsOpen());
    // The take is refused and nothing is left pending in the slot.
    EXPECT_EQ(Run("/lecterna/preset/take", {I(3)}), RequestOutcome::Refused);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST(OscDescribeTest, TheOperatorReadsWhatWasAsked) {
    // The number is shown when given; without one the text names the current entry instead.
    EXPECT_EQ(DescribeRemoteCommand({RemoteVerb::RunOrderTake, 3, {}}), "take run order entry 3");
    EXPECT_EQ(DescribeRemoteCommand({RemoteVerb::RunOrderTake, std::nullopt, {}}), "take the current run order entry");
    EXPECT_EQ(DescribeRemoteCommand({RemoteVerb::PresetTakeNamed, std::nullopt, "Chair"}),
              "take preset named \"Chair\"");
    EXPECT_EQ(DescribeRemoteCommand({RemoteVerb::Abort, std::nullopt, {}}), "abort");
}

}  // namespace
}  // namespace lecterna
