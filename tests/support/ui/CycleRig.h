// A main window joined to a real poll cycle whose links are small stand-ins: a port that
// keeps the frames written to it, a timer that never ticks by itself, takes, an error box
// and an event pump that do nothing. Window tests drive the cycle by hand.
#pragma once

#include <string>
#include <vector>

#include "mainwindow/ConfMain.h"
#include "stands/ErrorPrompt.h"
#include "stands/EventPump.h"
#include "stands/PollCycle.h"
#include "stands/PollTimer.h"
#include "stands/SerialLink.h"
#include "stands/StandTakes.h"

namespace lecterna::test {

class FramePort : public SerialLink {
public:
    void PrepareLine(const std::string&) override {}
    bool StartComm() override { return Open = OpensOnStart; }
    void StopComm() override { Open = false; }
    bool WriteCommData(const char* data, std::uint16_t size) override {
        if (!Open) return false;
        Frames.emplace_back(data, size);
        return true;
    }

    bool OpensOnStart = true;
    bool Open = false;
    std::vector<std::string> Frames;
};

class StillTimer : public PollTimer {
public:
    void Stop() override {}
    void Start() override {}
};

class NoTakes : public StandTakes {
public:
    void ExecuteDatabaseTake(bool) override {}
    void ExecuteRunOrderTake() override {}
};

class SilentPrompt : public ErrorPrompt {
public:
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::vector<std::string> Errors;
};

class NoEvents : public EventPump {
public:
    void ProcessWaitingEvents() override {}
};

inline MainWindowTexts DemoTexts() {
    return MainWindowTexts{"Actual Height", "Target Height", "Current Speaker"};
}

// The window as the program starts it: stand count, figures shown, port opened, heights
// drawn and every glass on its column.
struct CycleRig {
    explicit CycleRig(int stands, bool portOpens = true, MainWindowTexts texts = DemoTexts())
        : Form(texts),
          Cycle(PollCycleLinks{Port, Timer, Form, Takes, Prompt, Events,
                               [] { return std::string("Port"); }}) {
        Port.OpensOnStart = portOpens;
        Form.AttachPollCycle(Cycle);
        Cycle.SetStandsDisplayed(stands);
        Form.SetStandsDisplayed();
        Cycle.StartComms(false);
        Cycle.SetStandHeights(true);
        Form.PlaceGlassesOnColumns();
    }

    // A stand that answers with a height: on line, target taken from it, as the first
    // height report of the cycle leaves it.
    void BringOnline(int n, int height) {
        TStandRecord& stand = Cycle.Stands()[n];
        stand.ActualHeight = height;
        stand.Online = true;
        Cycle.ShowStandOnline(n);
        stand.TargetHeight = height;
        Cycle.SetTargetHeight(n);
        Cycle.SetStandHeights(true);
    }

    FramePort Port;
    StillTimer Timer;
    NoTakes Takes;
    SilentPrompt Prompt;
    NoEvents Events;
    TConferenceForm Form;
    PollCycle Cycle;
};

}  // namespace lecterna::test
