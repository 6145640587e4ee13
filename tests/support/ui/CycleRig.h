// A main window joined to a real poll cycle over the shared recording links: a port that
// keeps the frames written to it, a timer that never ticks by itself, takes, a prompt and
// an event pump that only log. Window tests drive the cycle by hand.
#pragma once

#include <string>

#include "CycleFakes.h"
#include "mainwindow/ConfMain.h"
#include "stands/PollCycle.h"

namespace lecterna::test {

inline MainWindowTexts DemoTexts() { return MainWindowTexts{"Actual Height", "Target Height", "Current Speaker"}; }

// The window as the program starts it: stand count, figures shown, port opened, heights
// drawn and every glass on its column.
struct CycleRig {
    explicit CycleRig(int stands, bool portOpens = true, MainWindowTexts texts = DemoTexts())
        : Form(texts),
          Cycle(PollCycleLinks{Port, Timer, Form, Takes, Prompt, Events, [] { return std::string("Port"); }}) {
        Port.StartSucceeds = portOpens;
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
        Cycle.MoveStandTo(n, height, false);
        Cycle.SetStandHeights(true);
    }

    CallLog Log;
    RecordingLink Port{Log};
    ManualTimer Timer{Log};
    RecordingTakes Takes{Log};
    ScriptedPrompt Prompt;
    ScriptedPump Events{Log};
    TConferenceForm Form;
    PollCycle Cycle;
};

}  // namespace lecterna::test
