// Recording stand-ins for the poll cycle's links: a port that keeps the frames it was
// given, a timer that the test ticks by hand, a display, takes and an event pump that log
// what the cycle asked of them, a teleprompter keeping what it was sent, and a poll cycle
// joined to them with a scripted operator prompt. The one set of cycle fakes of the unit,
// window and end-to-end tests.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedPrompt.h"
#include "link/TeleprompterLink.h"
#include "stands/EventPump.h"
#include "stands/PollCycle.h"
#include "stands/PollTimer.h"
#include "stands/SerialLink.h"
#include "stands/StandDisplay.h"
#include "stands/StandTakes.h"

namespace lecterna::test {

// One log shared by the fakes, so that tests can check the order of effects.
using CallLog = std::vector<std::string>;

class RecordingLink : public SerialLink {
public:
    explicit RecordingLink(CallLog& log) : FLog(log) {}

    void PrepareLine(const std::string& commPort) override {
        if (ThrowOnPrepare) throw std::runtime_error("port set-up failed");
        CommPort = commPort;
        FLog.push_back("port:prepare " + commPort);
    }
    bool StartComm() override {
        FLog.push_back("port:start");
        if (Open || !StartSucceeds) return false;
        Open = true;
        return true;
    }
    void StopComm() override {
        FLog.push_back("port:stop");
        Open = false;
    }
    bool WriteCommData(const char* data, std::uint16_t size) override {
        if (!Open) {
            ++Refused;
            return false;
        }
        Frames.emplace_back(data, size);
        return true;
    }
    void DiscardWrites() override {
        FLog.push_back("port:discard");
        FramesAtDiscard = Frames.size();
    }

    bool StartSucceeds = true;
    bool ThrowOnPrepare = false;
    bool Open = false;
    std::string CommPort;
    std::vector<std::string> Frames;
    int Refused = 0;
    std::size_t FramesAtDiscard = 0;  // frames written before the last discard

private:
    CallLog& FLog;
};

class ManualTimer : public PollTimer {
public:
    explicit ManualTimer(CallLog& log) : FLog(log) {}

    void Stop() override {
        Running = false;
        FLog.push_back("timer:stop");
    }
    void Start() override {
        Running = true;
        ++Starts;
        FLog.push_back("timer:start");
    }

    bool Running = false;
    int Starts = 0;

private:
    CallLog& FLog;
};

class RecordingDisplay : public StandDisplay {
public:
    explicit RecordingDisplay(CallLog& log) : FLog(log) {}

    void ShowTarget(int n) override { FLog.push_back("display:target " + std::to_string(n)); }
    void ShowLevelText(int n) override { FLog.push_back("display:level " + std::to_string(n)); }
    void ShowActualHeights() override {
        FLog.push_back("display:heights");
        if (OnShowActualHeights) OnShowActualHeights();
    }
    void ShowOnlineState(int n) override { FLog.push_back("display:look " + std::to_string(n)); }
    void ShowTargetsReset() override { FLog.push_back("display:reset"); }
    void SetCurrentSpeaker(const std::string& text) override {
        CurrentSpeaker = text;
        FLog.push_back("display:speaker " + text);
    }
    void ShowDiagnostic(int panel, const std::string& text) override {
        if (OnShowDiagnostic) OnShowDiagnostic();
        Panels.at(static_cast<std::size_t>(panel)) = text;
    }

    std::string CurrentSpeaker = "Previous Speaker";
    std::vector<std::string> Panels = std::vector<std::string>(4);
    std::function<void()> OnShowActualHeights;
    std::function<void()> OnShowDiagnostic;

private:
    CallLog& FLog;
};

// Logs each take the cycle asks for, then runs what the test gave it: the real core take
// over the test's state, or a stand-in.
class RecordingTakes : public StandTakes {
public:
    explicit RecordingTakes(CallLog& log) : FLog(log) {}

    void ExecuteDatabaseTake(bool local) override {
        FLog.push_back(local ? "take:database local" : "take:database link");
        if (DatabaseTake) DatabaseTake(local);
    }
    void ExecuteRunOrderTake() override {
        FLog.push_back("take:run order");
        if (RunOrderTake) RunOrderTake();
    }

    std::function<void(bool local)> DatabaseTake;
    std::function<void()> RunOrderTake;

private:
    CallLog& FLog;
};

class ScriptedPump : public EventPump {
public:
    explicit ScriptedPump(CallLog& log) : FLog(log) {}

    void ProcessWaitingEvents() override {
        FLog.push_back("pump");
        if (WaitingEvents) WaitingEvents();
    }

    std::function<void()> WaitingEvents;

private:
    CallLog& FLog;
};

class RecordingTeleprompter : public TeleprompterLink {
public:
    void DdeSend(const std::string& text8bit) override { Sent.push_back(text8bit); }
    std::vector<std::string> Sent;
};

// A real poll cycle over the recording links above, all writing to one log.
struct RecordedCycle {
    // The frames written since the last call.
    std::vector<std::string> TakeFrames() {
        std::vector<std::string> frames;
        frames.swap(port.Frames);
        return frames;
    }
    TStandRecord& Stand(int n) { return cycle.Stands()[static_cast<std::size_t>(n)]; }

    CallLog log;
    RecordingLink port{log};
    ManualTimer timer{log};
    RecordingDisplay display{log};
    RecordingTakes takes{log};
    ScriptedPrompt prompt;
    ScriptedPump pump{log};
    PollCycle cycle{{port, timer, display, takes, prompt, pump, [] { return std::string("Cannot open port"); }}};
};

}  // namespace lecterna::test
