// The poll cycle on a real line: the stand controller simulator serves a pseudo-terminal,
// linked as ports/COM3 in a scratch data folder, and the real TComm32 opens it. The test
// thread plays the user-interface thread: it drains the port's notifications while waiting
// on a condition, and ticks the 500 ms timer by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Comm32.h"
#include "CycleFakes.h"
#include "StandSimulator.h"
#include "TempFolder.h"
#include "stands/PollCycle.h"

namespace lecterna::test {

// Lets waiting port events run, as the window's event loop would during a restart.
class CommEventPump : public EventPump {
public:
    explicit CommEventPump(TComm32& comm) : FComm(comm) {}
    void ProcessWaitingEvents() override {
        ++Runs;
        FComm.DrainNotifications();
    }
    int Runs = 0;

private:
    TComm32& FComm;
};

class PollLineRig {
public:
    static constexpr int kPort = 3;

    explicit PollLineRig(int standsDisplayed);
    ~PollLineRig();

    // Starts the simulator and links it as ports/COM3; false with the reason in error.
    bool StartSimulator(const standsim::StandSimConfig& config, std::string& error);
    void StopSimulator();
    // Points ports/COM3 at nothing, so that the next open fails.
    void UnlinkPort();

    // Drains the port's events until condition holds or timeout passes.
    bool PumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // As PumpUntil, but the timer ticks whenever the line has been quiet for 500 ms, as the
    // program's own timer would: for lines that lose replies now and then.
    bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Tick() { cycle.QueryTimeTimer(); }

    // The frames the simulator received, as "1Q12344C"; bad ones carry the log's note.
    std::vector<std::string> LineFrames() const;
    std::size_t FramesReceived() const;
    // The running simulator (null before StartSimulator), e.g. to switch its babble fault.
    standsim::StandSimulator* Simulator() { return FSimulator.get(); }

    TStandRecord& Stand(int n) { return cycle.Stands()[static_cast<std::size_t>(n)]; }

    TempFolder folder;
    CallLog log;
    ManualTimer timer{log};
    RecordingDisplay display{log};
    RecordingTakes takes{log};
    ScriptedPrompt prompt;
    TComm32 comm;
    CommEventPump pump{comm};
    PollCycle cycle;
    int chunks = 0;

private:
    std::string PortLink() const;
    std::string LogPath() const;

    std::unique_ptr<standsim::StandSimulator> FSimulator;
};

}  // namespace lecterna::test
