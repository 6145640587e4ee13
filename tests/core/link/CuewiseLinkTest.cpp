// The teleprompter link's rules without a bus: the names a poke selects and the pending
// command it leaves, when the client conversation is set up, which takes poke what, and
// the names of services and topics on the bus.
#include "link/CuewiseLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "CycleFakes.h"
#include "LinkFakes.h"
#include "command/ShowCommands.h"
#include "link/DdeBusNames.h"
#include "link/DdeServerItem.h"
#include "runorder/RunOrder.h"
#include "shell/CoreLog.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"
#include "stands/Protocol.h"

namespace lecterna {
namespace {

// std::locale throws std::runtime_error when the system lacks this locale, so such a system fails
// every fixture built from it.
std::locale Utf8Locale() { return std::locale("C.UTF-8"); }

// A real poll cycle whose takes the command surface runs with the link as their
// teleprompter; a poke's selection goes to the surface, as the program wires it.
class LinkFixture : public ::testing::Test {
protected:
    // The default locale is UTF-8 so that the inbound cases which upper-case non-ASCII names can
    // match.
    LinkFixture() : LinkFixture(Utf8Locale()) {}
    // For tests that do not upper-case, with a locale that every platform has.
    explicit LinkFixture(std::locale userLocale) : UserLocale(std::move(userLocale)) {
        // Message 17 is the prefix put before a speaker's name in outbound pokes, giving texts
        // such as "Now speaking: Chair".
        Messages.Set(17, "Now speaking:");
        // Preset index n is DatabaseRow n + 1, the shift SelectFromLink applies. So "Chair" at
        // index 2 is the row 3 the inbound cases expect.
        Presets[2].ID = u"Chair";
        Presets[2].Heights = {12, 34, 0, 0, 0, 0, 0, 0};
        Presets[5].ID = u"chair";  // a later preset with the same name in other letters
        Presets[7].ID = u"Zo\u00eb Lind";
        // The leading blank is part of the name: blanks are compared as they stand, never trimmed.
        Presets[8].ID = u" Keynote";
        // Two stands are displayed, so the No Name take can check that both stands move.
        Cycle.SetStandsDisplayed(2);
        // The port is open from the start, so inbound takes are queued. The closed-port test stops
        // it again.
        Cycle.StartComms(false);
        Values.CuewiseLinkEnabled = true;
        // All members are built before the constructor body runs, so Link already exists here. The
        // surface's outbound texts go through it.
        Commands.SetTeleprompter(&Link);
    }

    // What the program does with a preset the link selected.
    void SelectFromLink(int n) { Commands.TakePreset(n + 1, CommandSource::Teleprompter); }

    // Port, Timer, Display and Pump write into this one log, so their calls keep a single shared
    // order.
    test::CallLog Log;
    test::RecordingLink Port{Log};
    test::ManualTimer Timer{Log};
    test::RecordingDisplay Display{Log};
    test::ScriptedPrompt Prompt;
    test::ScriptedPump Pump{Log};
    DisplayTap Tap{Display};
    // Commands is declared further down, so only a reference to it is taken here. The surface
    // itself is constructed before the constructor body runs.
    PollCycle Cycle{PollCycleLinks{Port, Timer, Tap, Commands, Prompt, Pump, [] { return std::string("Port"); }}};

    MessageTable Messages;
    Settings Values;
    // Value-initialised presets all start with empty names. "No Name" therefore selects the first
    // preset whose name is still empty.
    PresetTable Presets{};
    // Row 1 is the untouched value that the inbound cases compare against.
    DatabaseState Database{.DatabaseRow = 1};
    RunOrderState RunOrder;
    ShowCommands Commands{{Cycle, RunOrder, Database, Presets, Messages, Tap, nullptr}};
    test::ScriptedClient Client;
    // UserLocale is declared before Link, so it is initialised before Link's initialiser reads it.
    std::locale UserLocale;
    // A selection from a poke goes through SetDatabaseSelection to SelectFromLink. That turns the
    // preset index into a teleprompter-sourced take, which sets DatabaseRow and leaves the pending
    // command.
    CuewiseLink Link{CuewiseLinkLinks{.Values = Values,
                                      .Presets = Presets,
                                      .Client = Client,
                                      .SetDatabaseSelection = [this](int n) { SelectFromLink(n); },
                                      .CodePage = SystemCodePage("UTF-8"),
                                      .UserLocale = UserLocale}};
};

// ---- inbound ----------------------------------------------------------------------------

struct InboundCase {
    // Only a description: test names come from the case index, because these strings contain
    // blanks.
    const char* what;
    std::vector<std::string> lines;  // the item's lines after the poke
    int selectedRow;                 // DatabaseRow afterwards (1 = untouched)
    // The command the poll cycle holds after the poke; None means nothing was queued.
    StandCommand pending;
};

class InboundPoke : public LinkFixture, public ::testing::WithParamInterface<InboundCase> {};

// One poke per case, then the selected row and the queued command are checked together.
TEST_P(InboundPoke, SelectsTheFirstMatchOrNothing) {
    Link.DdeLecternaServerItemPokeData(GetParam().lines);
    EXPECT_EQ(Database.DatabaseRow, GetParam().selectedRow);
    EXPECT_EQ(Cycle.PendingCommand(), GetParam().pending);
}

// Matching compares upper-cased text and takes the first preset in table order, so "CHAIR" gives
// row 3, never the twin at row 6. Bytes that are not UTF-8 are read as Windows-1252, and only the
// first line counts. "no name" shows row 1 yet still queues a take, which is what sets it apart
// from a miss. A miss leaves row 1 and None.
INSTANTIATE_TEST_SUITE_P(
    Names, InboundPoke,
    ::testing::Values(
        InboundCase{"exact", {"Chair"}, 3, StandCommand::DatabaseTakeFromLink},
        InboundCase{
            "lower case finds the first, never the later twin", {"CHAIR"}, 3, StandCommand::DatabaseTakeFromLink},
        InboundCase{"locale upper-casing of non-ASCII", {"ZO\xC3\x8B LIND"}, 8, StandCommand::DatabaseTakeFromLink},
        InboundCase{"Windows-1252 bytes from an older peer", {"zo\xEB lind"}, 8, StandCommand::DatabaseTakeFromLink},
        InboundCase{"two lines: the first counts", {"chair", "Zo\xC3\xAB Lind"}, 3, StandCommand::DatabaseTakeFromLink},
        InboundCase{"leading blank does not match", {" Chair"}, 1, StandCommand::None},
        InboundCase{"leading blank matches a name that has one", {" keynote"}, 9, StandCommand::DatabaseTakeFromLink},
        InboundCase{"trailing blank does not match", {"Chair "}, 1, StandCommand::None},
        InboundCase{"No Name is the first empty preset", {"no name"}, 1, StandCommand::DatabaseTakeFromLink},
        InboundCase{"no match", {"Nobody"}, 1, StandCommand::None},
        InboundCase{"empty first line", {"", "Chair"}, 1, StandCommand::None},
        InboundCase{"no line at all", {}, 1, StandCommand::None}),
    [](const ::testing::TestParamInfo<InboundCase>& info) { return "Case" + std::to_string(info.index); });

// Preset 0 is given a name, so the first empty preset is index 1, row 2. Stand 0's target of 50
// must be replaced by that preset's height of 0.
TEST_F(LinkFixture, NoNameTakeMovesTheDisplayedStandsToTheEmptyPresetsHeights) {
    Presets[0].ID = u"Opening";
    Cycle.Stands()[0].TargetHeight = 50;
    Link.DdeLecternaServerItemPokeData({"No Name"});
    ASSERT_EQ(Database.DatabaseRow, 2);  // preset 1, the first that bears the name
    // The poll step carries out the queued DatabaseTakeFromLink: it moves the stands and updates
    // the display.
    Cycle.PollStep();
    EXPECT_EQ(Cycle.Stands()[0].TargetHeight, 0);
    EXPECT_EQ(Cycle.Stands()[1].TargetHeight, 0);
    EXPECT_EQ(Display.CurrentSpeaker, "No Name");
    EXPECT_TRUE(Client.Pokes.empty()) << "a take the teleprompter chose is not told back";
}

// Inbound pokes ignore the enabled setting. No client call shows that serving one never opens the
// outbound conversation.
TEST_F(LinkFixture, InboundPokesAreServedWhetherOrNotTheLinkIsEnabled) {
    Values.CuewiseLinkEnabled = false;
    Link.DdeLecternaServerItemPokeData({"chair"});
    EXPECT_EQ(Database.DatabaseRow, 3);
    EXPECT_TRUE(Client.Calls.empty());
}

// A take the teleprompter asks for while the port is closed is dropped: when the port opens,
// perhaps hours later with nobody at the desk, the stands stay where they are.
TEST_F(LinkFixture, PokeWhilePortIsClosedIsDroppedAndNothingMovesWhenThePortOpens) {
    // Stopping comms and then failing to restart leaves the port closed when the poke arrives.
    Cycle.StopComms();
    Port.StartSucceeds = false;
    Cycle.StartComms(false);
    ASSERT_FALSE(Cycle.CommsOpen());
    // The poke neither selects a row nor queues a command, so nothing is left to replay later.
    Link.DdeLecternaServerItemPokeData({"Chair"});
    EXPECT_EQ(Database.DatabaseRow, 1);
    EXPECT_EQ(Cycle.PendingCommand(), StandCommand::None);

    Port.StartSucceeds = true;
    // After reopening, the first poll step sends only the query frame for stand 1, proving no
    // height frames from the dropped take.
    Cycle.StartComms(false);
    Cycle.PollStep();
    EXPECT_EQ(Cycle.Stands()[0].TargetHeight, 0);
    EXPECT_EQ(Cycle.Stands()[1].TargetHeight, 0);
    EXPECT_EQ(Port.Frames, std::vector<std::string>{BuildQueryFrame(1)});
}

// Upper-casing maps one character to one. A surrogate pair is upper-cased as one supplementary
// character, and ß is kept because its upper form needs two.
TEST(FindPresetByID, UpperCasesWithTheLocaleOneCharacterForOne) {
    const std::locale utf8 = Utf8Locale();
    EXPECT_EQ(UpperCaseText(u"zo\u00eb \u00df", utf8), u"ZO\u00cb \u00df");  // no ß → SS expansion
    EXPECT_EQ(UpperCaseText(u"\U0001044F", utf8), u"\U00010427");            // outside the BMP
    // A lone surrogate stays as it is.
    EXPECT_EQ(UpperCaseText(std::u16string(1, char16_t{0xD800}) + u"a", utf8),
              std::u16string(1, char16_t{0xD800}) + u"A");
}

// ---- outbound ---------------------------------------------------------------------------

TEST_F(LinkFixture, OpenCuewiseLinkConnectsAndStartsTheHotLink) {
    // A set-up first closes any old conversation, then opens one on the service and topic shown,
    // then asks for a hot link on DdeCuewiseServerItem, which becomes ClientItem.
    Link.OpenCuewiseLink();
    EXPECT_TRUE(Link.CuewiseLinkOpen());
    EXPECT_EQ(Link.ClientItem(), "DdeCuewiseServerItem");
    EXPECT_EQ(Client.Calls, (std::vector<std::string>{"close", "open cuewise2k | Quorvex Cuewise - Lecterna",
                                                      "advise DdeCuewiseServerItem"}));
}

// Row 8 is preset index 7. The poke is message 17, a space and that preset's name converted to the
// code page, ending in a zero byte.
TEST_F(LinkFixture, DatabaseTakePokesMessage17AndTheNameOnlyWhenLocal) {
    Link.OpenCuewiseLink();
    Database.DatabaseRow = 8;
    Cycle.SetPendingCommand(StandCommand::DatabaseTake);
    Cycle.PollStep();
    ASSERT_EQ(Client.Pokes.size(), 1u);
    EXPECT_EQ(Client.Pokes[0], std::string("Now speaking: Zo\xC3\xAB Lind") + '\0');
    // The poke follows the take's height frames.
    EXPECT_EQ(Port.Frames.size(), 2u);

    // A take that came from the teleprompter itself must not be echoed, so the poke count stays at
    // 1.
    Cycle.SetPendingCommand(StandCommand::DatabaseTakeFromLink);
    Cycle.PollStep();
    EXPECT_EQ(Client.Pokes.size(), 1u);
}

// Both run-order entries name the same preset, yet each take pokes again. A repeated name is not
// treated as a duplicate to skip.
TEST_F(LinkFixture, EveryRunOrderTakePokes) {
    Link.OpenCuewiseLink();
    RunOrder.RunOrderList = {"2", "2"};
    RunOrder.RunOrderPosition = 1;
    for (int i = 0; i < 2; ++i) {
        Cycle.SetPendingCommand(StandCommand::RunOrderTake);
        Cycle.PollStep();
    }
    EXPECT_EQ(Client.Pokes, std::vector<std::string>(2, std::string("Now speaking: Chair") + '\0'));
}

// None of these commands, including a take chosen by the teleprompter, produces a text.
TEST_F(LinkFixture, TheMainWindowsCommandsSendNothing) {
    Link.OpenCuewiseLink();
    for (StandCommand command : {StandCommand::Take, StandCommand::Home, StandCommand::Abort, StandCommand::NudgeUp,
                                 StandCommand::NudgeDown, StandCommand::DatabaseTakeFromLink}) {
        Cycle.SetPendingCommand(command);
        Cycle.PollStep();
    }
    EXPECT_TRUE(Client.Pokes.empty());
}

// While disabled and never set up, both set-up and send return without touching the client.
// Enabling later lets the next send run the whole set-up and then poke.
TEST_F(LinkFixture, DisabledAndNeverSetUpSendsNothing) {
    Values.CuewiseLinkEnabled = false;
    Link.OpenCuewiseLink();
    Link.DdeSend("Now speaking: Chair");
    EXPECT_FALSE(Link.CuewiseLinkOpen());
    EXPECT_TRUE(Client.Calls.empty());

    // Switched on later: the next text sets the link up first.
    Values.CuewiseLinkEnabled = true;
    Link.DdeSend("Now speaking: Chair");
    EXPECT_TRUE(Link.CuewiseLinkOpen());
    EXPECT_EQ(Client.Pokes.size(), 1u);
}

// The enabled flag only guards setting up. A conversation that is already open keeps carrying
// texts after it is switched off.
TEST_F(LinkFixture, SwitchingOffKeepsAnOpenConversationCarryingTexts) {
    Link.OpenCuewiseLink();
    Values.CuewiseLinkEnabled = false;
    Link.DdeSend("a");
    EXPECT_EQ(Client.Pokes.size(), 1u);
}

// With no server and no start, set-up still marks the link open but leaves no conversation. That
// state is final: later sends neither retry nor poke.
TEST_F(LinkFixture, OneFailedSetUpDropsLaterTextsWithoutNewAttempts) {
    Client.ServerRunning = false;
    Link.OpenCuewiseLink();
    EXPECT_TRUE(Link.CuewiseLinkOpen());
    EXPECT_FALSE(Link.ConversationOpen());
    const std::size_t callsAfterSetUp = Client.Calls.size();
    Client.ServerRunning = true;  // too late: no conversation can close, so none is tried
    Link.DdeSend("a");
    Link.DdeSend("b");
    EXPECT_EQ(Client.Calls.size(), callsAfterSetUp);
    EXPECT_TRUE(Client.Pokes.empty());
}

// The first open fails, so the link starts the teleprompter and watches for it, returning at once.
// Ending the watch while the server is up completes the open and the advise.
TEST_F(LinkFixture, StartsTheTeleprompterOnceAndConnectsWhenItComes) {
    Client.ServerRunning = false;
    Client.StartSucceeds = true;
    Client.StartBringsServer = true;
    Link.OpenCuewiseLink();
    EXPECT_TRUE(Link.StartPending());
    EXPECT_FALSE(Link.ConversationOpen()) << "the set-up goes on from the event loop";
    // The fake's EndWatch runs the pending watch callback and reports whether there was one to
    // run.
    ASSERT_TRUE(Client.EndWatch());
    EXPECT_FALSE(Link.StartPending());
    EXPECT_TRUE(Link.ConversationOpen());
    EXPECT_EQ(Client.Calls,
              (std::vector<std::string>{"close", "open cuewise2k | Quorvex Cuewise - Lecterna",
                                        "start cuewise2k | Quorvex Cuewise - Lecterna",
                                        "watch cuewise2k | Quorvex Cuewise - Lecterna",
                                        "open cuewise2k | Quorvex Cuewise - Lecterna", "advise DdeCuewiseServerItem"}));
}

// The start succeeds but no server appears. There is exactly one start and no advise, and the link
// is left with neither a conversation nor a pending start.
TEST_F(LinkFixture, AStartThatBringsNoServerLeavesNoConversation) {
    Client.ServerRunning = false;
    Client.StartSucceeds = true;
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Client.EndWatch());
    EXPECT_FALSE(Link.ConversationOpen());
    EXPECT_FALSE(Link.StartPending());
    EXPECT_EQ(std::count(Client.Calls.begin(), Client.Calls.end(), "start cuewise2k | Quorvex Cuewise - Lecterna"), 1);
    EXPECT_EQ(std::count_if(Client.Calls.begin(), Client.Calls.end(),
                            [](const std::string& call) { return call.rfind("advise", 0) == 0; }),
              0);
}

// ---- a take while the started teleprompter comes up -------------------------------------

class StartingLink : public LinkFixture {
protected:
    // Every set-up here finds no server and starts one, so the link stays waiting on a watch until
    // a test ends it.
    StartingLink() : LinkFixture(std::locale::classic()) {
        Client.ServerRunning = false;
        Client.StartSucceeds = true;
        Database.DatabaseRow = 3;  // preset 2, "Chair"
    }
    // A database take, as the poll step carries it out: height frames, then the text.
    void TakeChair() {
        Cycle.SetPendingCommand(StandCommand::DatabaseTake);
        Cycle.PollStep();
    }
    // Counts client calls that begin with "start ", that is, how many times the teleprompter was
    // launched.
    std::size_t Starts() const {
        return static_cast<std::size_t>(std::count_if(Client.Calls.begin(), Client.Calls.end(),
                                                      [](const auto& c) { return c.rfind("start ", 0) == 0; }));
    }
    std::vector<std::string> Logged;
    // SetCoreLogSink returns the previous sink, which is kept here and restored by the destructor.
    // Later tests then log as before. Logged is declared first, so it exists before the sink can
    // append to it.
    CoreLogSink OldSink = SetCoreLogSink([this](const std::string& line) { Logged.push_back(line); });
    ~StartingLink() override { SetCoreLogSink(OldSink); }
};

// The take does not wait for the starting server. Its frames go out, and its text is held while
// the watch is the last client call.
TEST_F(StartingLink, TheTakeReturnsAtOnceAndItsTextGoesWhenTheServerComes) {
    TakeChair();
    EXPECT_EQ(Port.Frames.size(), 2u) << "the take's height frames went out";
    EXPECT_TRUE(Link.StartPending());
    EXPECT_TRUE(Client.Pokes.empty());
    EXPECT_EQ(Client.Calls.back(), "watch cuewise2k | Quorvex Cuewise - Lecterna");

    // The poll cycle goes on while the teleprompter comes up.
    Cycle.PollStep();
    // A further poll step sends another frame, so the cycle is not blocked by the pending start.
    EXPECT_EQ(Port.Frames.size(), 3u);

    Client.ServerRunning = true;
    ASSERT_TRUE(Client.EndWatch());
    // When the watch ends with the server up, the held text is poked right after the open and the
    // advise, and nothing is logged.
    EXPECT_EQ(Client.Pokes, std::vector<std::string>{std::string("Now speaking: Chair") + '\0'});
    EXPECT_EQ(std::vector<std::string>(Client.Calls.end() - 3, Client.Calls.end()),
              (std::vector<std::string>{"open cuewise2k | Quorvex Cuewise - Lecterna", "advise DdeCuewiseServerItem",
                                        "poke DdeCuewiseServerItem"}));
    EXPECT_TRUE(Logged.empty());

    // From now on texts go straight out.
    Link.DdeSend("next");
    // The conversation is now open, so a send pokes at once with no new set-up.
    EXPECT_EQ(Client.Pokes.size(), 2u);
}

// Only one text waits: "Keynote" and then "Panel" each replace the held text. A repeated set-up
// and a close during the start neither launch a second start nor clear the open flag.
TEST_F(StartingLink, ANewerTextReplacesTheOneWaitingAndNothingStartsTwice) {
    TakeChair();
    Link.DdeSend("Now speaking: Keynote");
    Link.OpenCuewiseLink();  // a set-up asked for again while the start is under way
    Link.DdeClientConv1Close();
    Link.DdeSend("Now speaking: Panel");
    EXPECT_EQ(Starts(), 1u);
    EXPECT_TRUE(Link.StartPending());
    EXPECT_TRUE(Link.CuewiseLinkOpen());

    Client.ServerRunning = true;
    ASSERT_TRUE(Client.EndWatch());
    // Only the newest text, "Panel", is poked once the server comes.
    EXPECT_EQ(Client.Pokes, std::vector<std::string>{std::string("Now speaking: Panel") + '\0'});
    EXPECT_EQ(Starts(), 1u);
}

struct StartEndCase {
    const char* what;
    // Whether the server is running at the moment the watch ends.
    bool serverComes;
    bool opens;  // the conversation opens once the server is there
    // What the fake answers to the advise request.
    bool adviseAccepted;
    const char* logged;  // the cause the drop names
};

class StartWithoutConversation : public StartingLink, public ::testing::WithParamInterface<StartEndCase> {};

// Three ways a start can end without a usable conversation. In each, the held text is dropped and
// one log line names the cause.
TEST_P(StartWithoutConversation, DropsTheWaitingTextAndLogsTheCause) {
    TakeChair();
    Client.ServerRunning = GetParam().serverComes;
    Client.AdviseAccepted = GetParam().adviseAccepted;
    // The server was seen, then took no conversation: gone again at once.
    if (GetParam().serverComes && !GetParam().opens)
        Client.Watch = [this, ended = std::move(Client.Watch)](bool) {
            // The link's own watch callback is run with true, but the server is cleared first. The
            // link is told the server came, then finds none when it opens.
            Client.ServerRunning = false;
            ended(true);
        };
    ASSERT_TRUE(Client.EndWatch());
    EXPECT_FALSE(Link.StartPending());
    EXPECT_TRUE(Client.Pokes.empty());
    ASSERT_EQ(Logged.size(), 1u);
    EXPECT_NE(Logged[0].find("dropped"), std::string::npos) << Logged[0];
    EXPECT_NE(Logged[0].find(GetParam().logged), std::string::npos) << Logged[0];

    // As after any failed set-up: later texts go nowhere and start nothing.
    Client.ServerRunning = true;
    // After any failed start, later sends neither poke nor start again, and no watch is left
    // behind.
    Link.DdeSend("later");
    EXPECT_TRUE(Client.Pokes.empty());
    EXPECT_EQ(Starts(), 1u);
    EXPECT_FALSE(Client.Watch);
}

// These case names have no blanks, so they serve directly as test names.
INSTANTIATE_TEST_SUITE_P(Causes, StartWithoutConversation,
                         ::testing::Values(StartEndCase{"NeverCame", false, false, true, "did not come up"},
                                           StartEndCase{"CameAndWentAgain", true, false, true, "took no conversation"},
                                           StartEndCase{"RefusedTheHotLink", true, true, false,
                                                        "refused the hot link"}),
                         [](const auto& info) { return std::string(info.param.what); });

// With no text held, a failed start adds no log line; the drop message appears only when a text is
// lost.
TEST_F(StartingLink, AStartThatEndsWithNoTextWaitingLogsNothingOfItsOwn) {
    Link.OpenCuewiseLink();
    ASSERT_TRUE(Client.EndWatch());
    EXPECT_TRUE(Logged.empty()) << "the transport says why the server did not come";
}

// The inner scope destroys a link while its start is pending. Its destructor must cancel the watch
// so that no callback reaches the destroyed object.
TEST_F(StartingLink, ALinkEndedWhileTheStartIsPendingEndsTheWatch) {
    {
        CuewiseLink early{CuewiseLinkLinks{.Values = Values,
                                           .Presets = Presets,
                                           .Client = Client,
                                           .SetDatabaseSelection = {},
                                           .CodePage = SystemCodePage("UTF-8"),
                                           .UserLocale = std::locale::classic()}};
        // With no conversation yet, this send triggers the set-up and the start, and its text is
        // held.
        early.DdeSend("Now speaking: Chair");
        ASSERT_TRUE(early.StartPending());
        ASSERT_TRUE(Client.Watch);
    }
    EXPECT_EQ(Client.Calls.back(), "cancel watch");
    EXPECT_FALSE(Client.EndWatch()) << "no call can reach the ended link";
    EXPECT_TRUE(Client.Pokes.empty());
}

// A refused advise leaves the conversation open but clears ClientItem. Sends then go nowhere.
TEST_F(LinkFixture, ARefusedHotLinkForgetsTheItemAndDropsTexts) {
    Client.AdviseAccepted = false;
    Link.OpenCuewiseLink();
    EXPECT_TRUE(Link.ConversationOpen());
    EXPECT_EQ(Link.ClientItem(), "");
    Link.DdeSend("a");
    EXPECT_TRUE(Client.Pokes.empty());
}

// After a close the link reports closed, so the next send repeats the full set-up before poking.
// The calls were cleared first to show just that sequence.
TEST_F(LinkFixture, CloseThenTheNextSendSetsTheLinkUpAgain) {
    Link.OpenCuewiseLink();
    Link.DdeClientConv1Close();
    EXPECT_FALSE(Link.CuewiseLinkOpen());
    Client.Calls.clear();
    Link.DdeSend("again");
    EXPECT_EQ(Client.Calls, (std::vector<std::string>{"close", "open cuewise2k | Quorvex Cuewise - Lecterna",
                                                      "advise DdeCuewiseServerItem", "poke DdeCuewiseServerItem"}));
    EXPECT_EQ(Client.Pokes, std::vector<std::string>{std::string("again") + '\0'});
}

TEST_F(LinkFixture, OutboundTextsAreConvertedToTheSystemCodePage) {
    // This link converts outbound text to ISO-8859-15 instead of UTF-8.
    CuewiseLink latin{CuewiseLinkLinks{.Values = Values,
                                       .Presets = Presets,
                                       .Client = Client,
                                       .SetDatabaseSelection = {},
                                       .CodePage = SystemCodePage("ISO-8859-15"),
                                       .UserLocale = Utf8Locale()}};
    latin.DdeSend("Zo\xC3\xAB \xE2\x82\xAC \xE4\xB8\xAD");  // ë, the euro sign, a CJK character
    ASSERT_EQ(Client.Pokes.size(), 1u);
    // Characters the target set has become its single bytes, and a character it lacks becomes '?'.
    // The zero byte ends every poke.
    EXPECT_EQ(Client.Pokes[0], std::string("Zo\xEB \xA4 ?") + '\0');
}

// ---- code page, server item and bus names -----------------------------------------------

TEST(SystemCodePage, ReadsTheLocalesSetAndCountsPlainAsciiAsUtf8) {
    // A plain ASCII locale set is handled as UTF-8. Bytes that are not valid UTF-8 are read as
    // Windows-1252, and an unknown set name passes text through unchanged.
    EXPECT_TRUE(SystemCodePage("ANSI_X3.4-1968").IsUtf8());
    EXPECT_EQ(SystemCodePage("UTF-8").ToUtf16("Zo\xC3\xAB"), u"Zo\u00eb");
    EXPECT_EQ(SystemCodePage("UTF-8").ToUtf16("\x80\x81"), u"\u20ac\ufffd");  // not UTF-8: Windows-1252
    EXPECT_EQ(SystemCodePage("ISO-8859-15").ToUtf16("\xA4"), u"\u20ac");
    EXPECT_EQ(SystemCodePage("no-such-charset").FromUtf8("abc"), "abc");
}

// A poke is split into lines at CR LF, a lone CR or a lone LF, stopping at the first zero byte.
// Data rejoins the lines with CR LF and adds one zero byte.
TEST(DdeServerItem, PokesBecomeLinesAndRequestsAnswerThemWithCrLf) {
    DdeServerItem item("DdeLecternaServerItem");
    EXPECT_EQ(item.Poke("DdeLecternaServerItem", std::string("Chair\r\nSecond\rThird\nFourth") + '\0' + "after zero"),
              PokeOutcome::Accepted);
    EXPECT_EQ(item.Lines(), (std::vector<std::string>{"Chair", "Second", "Third", "Fourth"}));
    EXPECT_EQ(item.Data(), std::string("Chair\r\nSecond\r\nThird\r\nFourth\r\n") + '\0');

    // The item name is compared with case. Empty data and data above kMaxPokeBytes are refused
    // with their own outcomes, and none of these refusals changes the stored lines.
    EXPECT_EQ(item.Poke("ddelecternaserveritem", "x"), PokeOutcome::UnknownItem);
    EXPECT_EQ(item.Poke("DdeLecternaServerItem", ""), PokeOutcome::NotText);
    EXPECT_EQ(item.Poke("DdeLecternaServerItem", std::string(DdeServerItem::kMaxPokeBytes + 1, 'a')),
              PokeOutcome::TooLarge);
    EXPECT_EQ(item.FirstLine(), "Chair") << "a refused poke leaves the item as it was";

    EXPECT_EQ(item.Poke("DdeLecternaServerItem", "no zero byte"), PokeOutcome::Accepted);
    EXPECT_EQ(item.FirstLine(), "no zero byte");
    // A lone zero byte is accepted as no lines at all, and Data then holds just the zero byte.
    EXPECT_EQ(item.Poke("DdeLecternaServerItem", std::string(1, '\0')), PokeOutcome::Accepted);
    EXPECT_TRUE(item.Lines().empty());
    EXPECT_EQ(item.Data(), std::string(1, '\0'));
}

// Service names are lower-cased under a fixed prefix. A leading digit gets '_' put in front, '-'
// becomes '_', and an empty name becomes "_". In topic paths, each byte that is not a lower-cased
// letter or digit becomes '_' plus two hex digits, so a literal '_' becomes "_5f". The service
// taken from a program file is its file name up to the first dot.
TEST(DdeBusNames, ServicesAndTopicsMapOntoBusNamesAndPaths) {
    EXPECT_EQ(dde::BusNameForService("Standlift"), "org.quorvex.dde.standlift");
    EXPECT_EQ(dde::BusNameForService("cuewise2k"), "org.quorvex.dde.cuewise2k");
    EXPECT_EQ(dde::BusNameForService("2k-prompt"), "org.quorvex.dde._2k_prompt");
    EXPECT_EQ(dde::BusNameForService(""), "org.quorvex.dde._");
    EXPECT_EQ(dde::ObjectPathForTopic("Conference Stand Control"), "/topic/conference_20stand_20control");
    EXPECT_EQ(dde::ObjectPathForTopic("CONFERENCE stand CONTROL"), "/topic/conference_20stand_20control");
    EXPECT_EQ(dde::ObjectPathForTopic("Quorvex Cuewise - Lecterna"), "/topic/quorvex_20cuewise_20_2d_20lecterna");
    EXPECT_EQ(dde::ObjectPathForTopic("a_\xC3\xAB"), "/topic/a_5f_c3_ab");
    EXPECT_EQ(dde::ObjectPathForTopic(""), "/topic/_");
    EXPECT_EQ(dde::ServiceFromProgramFile("/opt/lecterna/Standlift.exe"), "Standlift");
    EXPECT_EQ(dde::ServiceFromProgramFile("/opt/x.y/standlift.bin.old"), "standlift");
    EXPECT_EQ(dde::ServiceFromProgramFile("standlift"), "standlift");
}

}  // namespace
}  // namespace lecterna
