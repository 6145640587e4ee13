// The cycle's commands: the buttons that leave a request in PendingCommand, the moves of
// stands to new targets, and the senders that a poll step runs (height frames, group
// frames, nudges, queries).
#include "stands/PollCycle.h"

#include "shell/CoreLog.h"
#include "stands/SerialLink.h"
#include "stands/StandDisplay.h"
#include "stands/StandTakes.h"

namespace lecterna {

namespace {

bool IsStandIndex(int n) { return n >= 0 && n < kStandCount; }

const char* StandCommandName(StandCommand command) {
    switch (command) {
    case StandCommand::None:
        return "nothing";
    case StandCommand::NudgeUp:
        return "a nudge up";
    case StandCommand::NudgeDown:
        return "a nudge down";
    case StandCommand::Home:
        return "Home";
    case StandCommand::Take:
        return "Take";
    case StandCommand::Abort:
        return "Abort";
    case StandCommand::DatabaseTake:
        return "a database take";
    case StandCommand::DatabaseTakeFromLink:
        return "a preset take";
    case StandCommand::RunOrderTake:
        return "a run order take";
    }
    return "a command";
}

}  // namespace

bool MayReplacePending(StandCommand held, CommandSource source) {
    if (source == CommandSource::Operator) return true;
    return held != StandCommand::Abort && held != StandCommand::Home;
}

const char* CommandSourceName(CommandSource source) {
    switch (source) {
    case CommandSource::Operator:
        return "the operator";
    case CommandSource::Teleprompter:
        return "the teleprompter link";
    case CommandSource::Remote:
        return "the remote control";
    }
    return "another program";
}

bool PollCycle::RequestCommand(StandCommand command, CommandSource source) {
    if (source != CommandSource::Operator && command != StandCommand::None) {
        const std::string request = std::string(StandCommandName(command)) + " from " + CommandSourceName(source);
        if (!FCommsOpen) {
            CoreLog(CoreLogArea::Serial, request + " was dropped: COM" + std::to_string(FComPortNumber) + " is closed");
            return false;
        }
        // An Abort replaces anything, whoever asks for it: a stop always wins.
        if (command != StandCommand::Abort && !MayReplacePending(FPendingCommand, source)) {
            CoreLog(CoreLogArea::Serial,
                    request + " was dropped: " + StandCommandName(FPendingCommand) + " waits to be carried out");
            return false;
        }
    }
    FPendingCommand = command;
    FPendingSource = source;
    return true;
}

void PollCycle::PortClosed() {
    if (FPendingSource == CommandSource::Operator || FPendingCommand == StandCommand::None) return;
    CoreLog(CoreLogArea::Serial, std::string(StandCommandName(FPendingCommand)) + " from " +
                                     CommandSourceName(FPendingSource) + " was dropped: COM" +
                                     std::to_string(FComPortNumber) + " closed before it ran");
    FPendingCommand = StandCommand::None;
    FPendingSource = CommandSource::Operator;
}

void PollCycle::TakeBtnClick() {
    if (FCommsOpen) RequestCommand(StandCommand::Take, CommandSource::Operator);
}

void PollCycle::HomeBtnClick() { RequestHome(CommandSource::Operator); }

void PollCycle::AbortBtnClick() { RequestAbort(CommandSource::Operator); }

bool PollCycle::RequestHome(CommandSource source) {
    if (!FCommsOpen || !RequestCommand(StandCommand::Home, source)) return false;
    // Home's display step: the glasses go to their bases and no one is speaking.
    ResetDisplayedTargets();
    SetCurrentSpeaker(std::string());
    return true;
}

bool PollCycle::RequestAbort(CommandSource source) {
    if (!FCommsOpen) return false;
    // An Abort already waiting is this Abort too.
    if (FPendingCommand == StandCommand::Abort) return true;
    return RequestCommand(StandCommand::Abort, source);
}

void PollCycle::NudgeUpClick(int stand) {
    if (!IsStandIndex(stand)) return;
    FNudgeStand = stand;
    RequestCommand(StandCommand::NudgeUp, CommandSource::Operator);
}

void PollCycle::NudgeDownClick(int stand) {
    if (!IsStandIndex(stand)) return;
    FNudgeStand = stand;
    RequestCommand(StandCommand::NudgeDown, CommandSource::Operator);
}

void PollCycle::MoveStandTo(int n, int height, bool send) {
    if (!IsStandIndex(n)) return;
    FStands[static_cast<std::size_t>(n)].TargetHeight = height;
    SetTargetHeight(n);
    if (send) SendHeightCommand(n);
}

void PollCycle::MoveStandsTo(std::span<const std::uint8_t> heights, StandMoveOptions options) {
    const int stands = options.AllStands ? kStandCount : FStandsDisplayed;
    for (int n = 0; n < stands && static_cast<std::size_t>(n) < heights.size(); ++n) {
        const int height = heights[static_cast<std::size_t>(n)];
        if (options.ShowAsActual) {
            // Shown at once; the stand's next height report overwrites it.
            FStands[static_cast<std::size_t>(n)].DataText = std::to_string(height);
            FDisplay.ShowActualHeights();
        }
        MoveStandTo(n, height, options.Send);
    }
}

// A nudge is one unit from the reported height, not from the previous target.
void PollCycle::NudgeUp() {
    if (!IsStandIndex(FNudgeStand)) return;
    const TStandRecord& stand = FStands[static_cast<std::size_t>(FNudgeStand)];
    if (stand.ActualHeight >= kMaxHeight) return;
    MoveStandTo(FNudgeStand, stand.ActualHeight + 1, true);
}

void PollCycle::NudgeDown() {
    if (!IsStandIndex(FNudgeStand)) return;
    const TStandRecord& stand = FStands[static_cast<std::size_t>(FNudgeStand)];
    if (stand.ActualHeight <= 0) return;
    MoveStandTo(FNudgeStand, stand.ActualHeight - 1, true);
}

int PollCycle::GetDisplayedTarget(int standNumber) const { return lecterna::GetDisplayedTarget(FStands, standNumber); }

// Sends the Level panel's number, which the operator may have dragged since the last
// target was set. Whether the write was queued is not looked at.
void PollCycle::SendHeightCommand(int n) {
    if (!IsStandIndex(n)) return;
    const std::string frame = BuildHeightFrame(n + 1, GetDisplayedTarget(n + 1), FScaleFactor);
    if (n == 0) FDisplay.ShowDiagnostic(1, frame);
    FPort.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size()));
}

void PollCycle::SendAllStandsCommand(char letter) {
    if (!FCommsOpen) return;
    for (int number = 1; number <= FStandsDisplayed; ++number) {
        const std::string frame = BuildCommandFrame(number, letter, kGroupPayload);
        FPort.WriteCommData(frame.data(), static_cast<std::uint16_t>(frame.size()));
    }
}

// At most one query waits for the line: a line that cannot keep up gets no backlog of
// questions, and an answer can only be to the one query out.
void PollCycle::SendQuery() {
    if (FInChunk) FQuerySentInChunk = true;
    const std::string frame = BuildQueryFrame(FPollStand + 1);
    FPort.WriteQueryData(frame.data(), static_cast<std::uint16_t>(frame.size()));
}

void PollCycle::CarryOut(StandCommand command) {
    switch (command) {
    case StandCommand::None:
        break;
    case StandCommand::NudgeUp:
        NudgeUp();
        break;
    case StandCommand::NudgeDown:
        NudgeDown();
        break;
    case StandCommand::Home:
        SendAllStandsCommand(kHomeLetter);
        break;
    case StandCommand::Take:
        // Every displayed stand, on line or not.
        for (int n = 0; n < FStandsDisplayed; ++n) SendHeightCommand(n);
        SetCurrentSpeaker(std::string());
        break;
    case StandCommand::Abort:
        // Whatever still waits for the line would only hold the stop back.
        if (FCommsOpen) FPort.DiscardWrites();
        SendAllStandsCommand(kAbortLetter);
        break;
    case StandCommand::DatabaseTake:
        FTakes.ExecuteDatabaseTake(true);
        break;
    case StandCommand::DatabaseTakeFromLink:
        FTakes.ExecuteDatabaseTake(false);
        break;
    case StandCommand::RunOrderTake:
        FTakes.ExecuteRunOrderTake();
        break;
    }
}

}  // namespace lecterna
