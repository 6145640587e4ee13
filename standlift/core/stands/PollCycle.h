// The single poll and command cycle of the stands, and the stand table it owns. Every
// command to the controller waits in PendingCommand for the next step; a step either
// carries it out or queries the next stand. Runs on the user-interface thread only; the
// port, the 500 ms timer, the display, the takes and the operator prompt are passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "stands/Protocol.h"
#include "stands/ReplyParser.h"
#include "stands/StandTable.h"

namespace lecterna {

class SerialLink;
class PollTimer;
class StandDisplay;
class StandTakes;
class OperatorPrompt;
class EventPump;

// The values of the PendingCommand slot.
enum class StandCommand : std::uint8_t {
    None = 0,
    NudgeUp = 1,
    NudgeDown = 2,
    Home = 3,
    Take = 4,
    Abort = 5,
    DatabaseTake = 6,          // from the database window: ExecuteDatabaseTake(true)
    DatabaseTakeFromLink = 7,  // from the teleprompter link: ExecuteDatabaseTake(false)
    RunOrderTake = 8,
};

// Who asked for a command. The operator's own windows keep the rule that the newest
// request wins; a request from another program (the teleprompter link, and any later
// remote control) may not displace a stop the operator is waiting for.
enum class CommandSource : std::uint8_t {
    Operator = 0,      // the main, database and run order windows
    Teleprompter = 1,  // a preset named over the teleprompter link
    Remote = 2,        // the remote control: HTTP, WebSocket or OSC
};

// Doors other than the operator's desk may not starve the polling: a command from one of
// them runs only once every stand in use has been queried since the last such command, and
// the step that runs it queries the next stand too. Newer requests replace it meanwhile, so
// the last one asked for is the one carried out. The operator's own commands and an Abort
// from anyone run at the next step.
//
// The one rule for the slot: whether a request from `source` may replace `held`, the
// command waiting there. An Abort or Home waits for no one but the operator.
bool MayReplacePending(StandCommand held, CommandSource source);

const char* CommandSourceName(CommandSource source);

// How MoveStandsTo treats the stands besides giving each its new target.
struct StandMoveOptions {
    bool AllStands = false;     // all eight stands (a database Load), not only those in use
    bool Send = true;           // each stand's frame goes out before the next stand is handled
    bool ShowAsActual = false;  // each height shows in the Data panel first (the run order take)
};

struct PollCycleLinks {
    SerialLink& Port;
    PollTimer& Timer;
    StandDisplay& Display;
    StandTakes& Takes;
    OperatorPrompt& Prompt;  // the error box of a port that cannot be opened
    EventPump& Events;
    // Text of the "port cannot be opened" message; the port number is appended to it.
    std::function<std::string()> PortErrorText;
};

class PollCycle : private ReplyEvents {
public:
    explicit PollCycle(PollCycleLinks links);

    // The stand table. Windows may write Level and Data texts (glass drag, preset load)
    // and must then ask the display to redraw.
    StandTable& Stands() { return FStands; }
    const StandTable& Stands() const { return FStands; }

    // Settings values.
    int ComPortNumber() const { return FComPortNumber; }
    void SetComPortNumber(int number) { FComPortNumber = number; }
    int StandsDisplayed() const { return FStandsDisplayed; }
    void SetStandsDisplayed(int count);  // limited to 1..8
    int ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(int scale) { FScaleFactor = scale; }

    // Cycle state.
    bool CommsOpen() const { return FCommsOpen; }
    StandCommand PendingCommand() const { return FPendingCommand; }
    CommandSource PendingSource() const { return FPendingSource; }
    // Puts a request into the slot if MayReplacePending allows it. A request from another
    // program is also refused while the port is closed: the stands must not move hours
    // later, when the port opens again with nobody at the desk. Refusals are logged; true
    // when the request now waits in the slot.
    bool RequestCommand(StandCommand command, CommandSource source);
    // A request from the operator's own windows: the newest wins.
    void SetPendingCommand(StandCommand command) { RequestCommand(command, CommandSource::Operator); }
    int NudgeStand() const { return FNudgeStand; }
    std::uint8_t PollStand() const { return FPollStand; }
    bool AwaitingReply() const { return FAwaitingReply; }
    // Replies that arrived while none was awaited, and were skipped.
    std::uint64_t UnaskedReplies() const { return FUnaskedReplies; }
    // PollStand := StandsDisplayed − 1, so that the next query goes to stand 1.
    void ResetPollStand();
    const ReplyParser& Parser() const { return FParser; }

    // Port.
    void StartComms(bool message);
    void StopComms();  // stops the port; CommsOpen is left as it is
    void Comms1ReceiveData(const char* buffer, std::uint16_t bufferLength);
    void Comms1ReceiveError(const char* buffer, std::uint16_t bufferLength);
    // The device went away under the open port (hang-up, EIO, ENODEV): the port closes as
    // after a failed open, with its message once, and waits for the device to return.
    void CommsLost();
    // The device is back: the same port opens again and polling resumes.
    void DeviceReturned();

    // The cycle.
    void PollStep();
    void QueryTimeTimer();
    void NextPollStand();
    void ParseReplyChar(char c) { FParser.ParseReplyChar(c); }
    void ApplyReply();

    // Buttons of the main window.
    void TakeBtnClick();
    void HomeBtnClick();
    void AbortBtnClick();
    // Home and Abort from any source, while the port is open; true when the request waits in
    // the slot (an Abort already waiting counts as this one).
    bool RequestHome(CommandSource source);
    bool RequestAbort(CommandSource source);
    void NudgeUpClick(int stand);
    void NudgeDownClick(int stand);

    // The one way the program gives stands new targets: every take, nudge and database
    // Load comes here. For stand n: TargetHeight := height, shown (SetTargetHeight), and
    // with `send` its height frame goes out at once. Stands outside 0..7 are ignored.
    void MoveStandTo(int n, int height, bool send);
    // MoveStandTo for stands 0, 1, ... in order, heights[n] for stand n, over the stands in
    // use (or all eight); stands beyond the end of `heights` are left alone.
    void MoveStandsTo(std::span<const std::uint8_t> heights, StandMoveOptions options);

    // Commands, run inside a poll step.
    void NudgeUp();
    void NudgeDown();
    void SendHeightCommand(int n);
    void SendAllStandsCommand(char letter);
    int GetDisplayedTarget(int standNumber) const;

    // Display operations: change the table, then tell the display.
    void SetTargetHeight(int n);
    void ResetDisplayedTargets();
    void SetStandOffline(int n);
    void ShowStandOnline(int n);
    void SetStandHeights(bool updateLevel);
    void SetCurrentSpeaker(const std::string& text);

private:
    // A reply drives the cycle only while one is awaited: after a query, and from bytes
    // that arrived after that query was sent (a chunk already in cannot answer a query sent
    // while it is read). Anything else, a babbling controller's stream above all, is
    // skipped, so the line carries at most one query per answer.
    void HeightReportComplete() override;
    void NoHeightAnswer() override;
    bool ReplyAwaited() const;
    void NoteUnaskedReply();
    void CarryOut(StandCommand command);
    // Whether the command waiting in the slot runs in this step (the doors' rule above).
    bool PendingMayRun() const;
    void QueryNextStand();
    // The port is (still) closed: a request from another program waiting in the slot is
    // dropped and logged.
    void PortClosed();
    void SendQuery();
    void ShowPortError();

    SerialLink& FPort;
    PollTimer& FTimer;
    StandDisplay& FDisplay;
    StandTakes& FTakes;
    OperatorPrompt& FPrompt;
    EventPump& FEvents;
    std::function<std::string()> FPortErrorText;

    StandTable FStands{};
    ReplyParser FParser{*this};
    int FComPortNumber = 1;
    int FStandsDisplayed = kStandCount;
    int FScaleFactor = kDefaultScaleFactor;
    bool FCommsOpen = false;
    StandCommand FPendingCommand = StandCommand::None;
    CommandSource FPendingSource = CommandSource::Operator;
    int FNudgeStand = -1;
    std::uint8_t FPollStand = kStandCount - 1;
    bool FAwaitingReply = false;
    bool FPortErrorShown = false;    // the port's error box is up
    bool FInChunk = false;           // Comms1ReceiveData is parsing a chunk
    bool FQuerySentInChunk = false;  // ... and a query went out while it did
    std::uint64_t FUnaskedReplies = 0;
    // Queries sent since a command from another door than the operator's ran (counted up
    // to the most stands there are).
    int FQueriesSinceDoorCommand = kStandCount;
};

}  // namespace lecterna
