// The poll step, the time-out step, reply application and the port events of the cycle.
#include "stands/PollCycle.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "shell/CoreLog.h"
#include "shell/OperatorPrompt.h"
#include "stands/EventPump.h"
#include "stands/PollTimer.h"
#include "stands/SerialLink.h"
#include "stands/StandDisplay.h"

namespace lecterna {

PollCycle::PollCycle(PollCycleLinks links)
    : FPort(links.Port),
      FTimer(links.Timer),
      FDisplay(links.Display),
      FTakes(links.Takes),
      FPrompt(links.Prompt),
      FEvents(links.Events),
      FPortErrorText(std::move(links.PortErrorText)) {}

void PollCycle::SetStandsDisplayed(int count) {
    FStandsDisplayed = count < 1 ? 1 : (count > kStandCount ? kStandCount : count);
}

void PollCycle::ResetPollStand() { FPollStand = static_cast<std::uint8_t>(FStandsDisplayed - 1); }

void PollCycle::StartComms(bool message) {
    try {
        FPort.PrepareLine("COM" + std::to_string(FComPortNumber));
        FCommsOpen = FPort.StartComm();
        if (!FCommsOpen) PortClosed();
        if (!FCommsOpen && message) ShowPortError();
    } catch (...) {
        // A failing port or prompt must not take the main window down with it.
    }
}

void PollCycle::StopComms() { FPort.StopComm(); }

void PollCycle::ShowPortError() {
    // One box at a time. The box waits for the operator under its own event loop, and the
    // line goes on coming and going under it: each hang-up or failed open would stack
    // another box on the first. The log has each of them.
    if (FPortErrorShown) return;
    FPortErrorShown = true;
    struct Lowered {
        bool& Shown;
        ~Lowered() { Shown = false; }
    } lowered{FPortErrorShown};
    const std::string text = FPortErrorText ? FPortErrorText() : std::string();
    FPrompt.ShowError(text + " " + std::to_string(FComPortNumber));
}

void PollCycle::Comms1ReceiveData(const char* buffer, std::uint16_t bufferLength) {
    if (buffer == nullptr) return;
    // The text ends at the first zero byte; the count only bounds the scan, so a chunk
    // without its terminating zero is never read past its end.
    const std::string_view text(buffer, ::strnlen(buffer, bufferLength));
    if (text.empty()) return;
    FInChunk = true;
    FQuerySentInChunk = false;
    try {
        FDisplay.ShowDiagnostic(text.front() == '=' ? 3 : 2, std::string(text));
        for (const char c : text) FParser.ParseReplyChar(c);
    } catch (...) {
        // The rest of this chunk is dropped; the parser keeps its state for the next one.
    }
    FInChunk = false;
}

void PollCycle::Comms1ReceiveError(const char* buffer, std::uint16_t bufferLength) {
    // The operator sees only the port reopening (or message 16); the driver's words go to the log.
    const std::string text = buffer ? std::string(buffer, ::strnlen(buffer, bufferLength)) : std::string();
    CoreLog(CoreLogArea::Serial,
            "line error on COM" + std::to_string(FComPortNumber) + ": " + text + "; the port is opened again");
    FPort.StopComm();
    FEvents.ProcessWaitingEvents();
    FCommsOpen = FPort.StartComm();
    if (!FCommsOpen) {
        PortClosed();
        // Watched as after a refused reopen, so that the line comes back by itself.
        FPort.AwaitDevice(false);
        ShowPortError();
    }
}

void PollCycle::CommsLost() {
    if (!FCommsOpen) return;  // both port threads report the same loss
    CoreLog(CoreLogArea::Serial,
            "COM" + std::to_string(FComPortNumber) + " hung up (device gone or line closed); waiting for it to return");
    FPort.StopComm();
    FCommsOpen = false;
    PortClosed();
    // Watched before the message goes up: the message waits for the operator, the line
    // must not (the device may return while nobody is at the desk).
    FPort.AwaitDevice(true);
    try {
        ShowPortError();
    } catch (...) {
        CoreLog("the message for a lost serial line could not be shown");
    }
}

void PollCycle::DeviceReturned() {
    if (FCommsOpen) return;
    FCommsOpen = FPort.StartComm();
    // A device that is there but will not open yet is looked at again on its next change,
    // or after a back-off that grows to a few seconds, never in a tight loop.
    if (!FCommsOpen) FPort.AwaitDevice(false);
}

void PollCycle::PollStep() {
    try {
        if (FCommsOpen) {
            FAwaitingReply = false;
            if (FPendingCommand != StandCommand::None && PendingMayRun()) {
                // Cleared before it runs, so a take that fails is not retried every step.
                const StandCommand command = FPendingCommand;
                const CommandSource source = FPendingSource;
                FPendingCommand = StandCommand::None;
                FPendingSource = CommandSource::Operator;
                CarryOut(command);
                if (source != CommandSource::Operator) {
                    // The step goes on to a query, whose answer brings the next step at
                    // once: a flood of takes costs no idle ticks.
                    FQueriesSinceDoorCommand = 0;
                    QueryNextStand();
                }
            } else {
                QueryNextStand();
            }
        } else {
            PortClosed();
            NextPollStand();
            FAwaitingReply = true;
        }
    } catch (...) {
        // Whatever failed, the cycle must keep ticking.
        FTimer.Stop();
        FTimer.Start();
        throw;
    }
    FTimer.Stop();
    FTimer.Start();
}

bool PollCycle::PendingMayRun() const {
    return FPendingSource == CommandSource::Operator || FPendingCommand == StandCommand::Abort ||
           FQueriesSinceDoorCommand >= FStandsDisplayed;
}

void PollCycle::QueryNextStand() {
    FAwaitingReply = true;
    NextPollStand();
    SendQuery();
    if (FQueriesSinceDoorCommand < kStandCount) ++FQueriesSinceDoorCommand;
}

void PollCycle::QueryTimeTimer() {
    FTimer.Stop();
    if (FAwaitingReply) SetStandOffline(FPollStand);
    PollStep();
}

void PollCycle::NextPollStand() {
    if (FPollStand < FStandsDisplayed - 1) {
        ++FPollStand;
    } else {
        FPollStand = 0;
    }
}

void PollCycle::ApplyReply() {
    const int height = DecodeReplyHeight(FParser.ReplyHeightText(), FScaleFactor);
    const int n = FParser.ReplyStand();
    if (n < kStandCount) {
        FTimer.Stop();
        TStandRecord& stand = FStands[static_cast<std::size_t>(n)];
        stand.ActualHeight = height;
        if (!stand.Online) {
            // A stand coming (back) on line takes its present height as its target; it is
            // already there, so nothing is sent.
            stand.Online = true;
            ShowStandOnline(n);
            MoveStandTo(n, stand.ActualHeight, false);
        }
    }
    SetStandHeights(true);
}

bool PollCycle::ReplyAwaited() const { return FAwaitingReply && !FQuerySentInChunk; }

void PollCycle::NoteUnaskedReply() {
    // Logged at the 1st, 10th, 100th, ... such reply: a controller that babbles must not
    // fill the journal as well as the line.
    ++FUnaskedReplies;
    std::uint64_t mark = 1;
    while (mark < FUnaskedReplies) mark *= 10;
    if (mark != FUnaskedReplies) return;
    CoreLog(CoreLogArea::Serial, "COM" + std::to_string(FComPortNumber) + ": " + std::to_string(FUnaskedReplies) +
                                     (FUnaskedReplies == 1 ? " reply" : " replies") +
                                     " that no query asked for ignored since the port opened");
}

void PollCycle::HeightReportComplete() {
    if (!ReplyAwaited()) {
        NoteUnaskedReply();
        return;
    }
    if (ReplyValid(FParser)) ApplyReply();
    PollStep();
}

void PollCycle::NoHeightAnswer() {
    if (!ReplyAwaited()) {
        NoteUnaskedReply();
        return;
    }
    QueryTimeTimer();
}

}  // namespace lecterna
