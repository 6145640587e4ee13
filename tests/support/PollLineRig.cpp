// Set-up of the poll cycle against the simulator on a pseudo-terminal.
#include "PollLineRig.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "PortLink.h"

namespace lecterna::test {

PollLineRig::PollLineRig(int standsDisplayed)
    : comm(folder.Path() + "/"),
      cycle({comm, timer, display, takes, prompt, pump, [] { return std::string("Port"); }}) {
    // Each port callback hands its event to the cycle on the test thread, as the window would.
    // chunks counts the receive callbacks, so a test can see how many pieces a reply arrived in.
    comm.SetReadTimeout(20);
    comm.OnReceiveData = [this](const char* buffer, std::uint16_t length) {
        ++chunks;
        cycle.Comms1ReceiveData(buffer, length);
    };
    comm.OnReceiveError = [this](const char* buffer, std::uint16_t length) {
        cycle.Comms1ReceiveError(buffer, length);
    };
    comm.OnRequestHangup = [this](TComm32&) { cycle.CommsLost(); };
    comm.OnDeviceReturned = [this] { cycle.DeviceReturned(); };
    // The cycle's port number matches the ports/COM3 link that StartSimulator places in the
    // scratch folder.
    cycle.SetComPortNumber(kPort);
    cycle.SetStandsDisplayed(standsDisplayed);
    cycle.ResetPollStand();
    timer.Start();
}

// The port is stopped before the simulator goes. StopSimulator does nothing when no simulator was
// started.
PollLineRig::~PollLineRig() {
    comm.StopComm();
    StopSimulator();
}

std::string PollLineRig::PortLink() const { return folder.File("ports/COM") + std::to_string(kPort); }

std::string PollLineRig::LogPath() const { return folder.File("standsim.log"); }

bool PollLineRig::StartSimulator(const standsim::StandSimConfig& config, std::string& error) {
    // The log always goes into the scratch folder, whatever config names, so that LineFrames can
    // read it. On a failed start FSimulator stays set, so the destructor still stops it.
    standsim::StandSimConfig withLog = config;
    withLog.LogFile = LogPath();
    FSimulator = std::make_unique<standsim::StandSimulator>(withLog);
    if (!FSimulator->Start(error)) return false;
    return standsim::PlacePortLink(PortLink(), FSimulator->PortPath(), error);
}

void PollLineRig::StopSimulator() {
    if (!FSimulator) return;
    FSimulator->Stop();
    standsim::RemovePortLink(PortLink(), FSimulator->PortPath());
    FSimulator.reset();
}

void PollLineRig::UnlinkPort() {
    std::string error;
    // The error is dropped, since a failed link also leaves the port unopenable.
    standsim::PlacePortLink(PortLink(), folder.File("no-such-device"), error);
}

bool PollLineRig::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // Each wait lasts at most 50 ms so the condition is checked often, and the last one is cut to
    // the time left: a 120 ms timeout waits 50, 50, then 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        comm.WaitNotifications(std::min(left, std::chrono::milliseconds(50)));
        comm.DrainNotifications();
    }
    return true;
}

bool PollLineRig::RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    auto lastActivity = Clock::now();
    while (!condition()) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Only quiet counts toward a tick: any drained notification restarts the 500 ms, so
        // replies arriving every 300 ms never tick the timer.
        if (now - lastActivity >= std::chrono::milliseconds(500)) {
            Tick();
            lastActivity = now;
        }
        comm.WaitNotifications(std::chrono::milliseconds(50));
        if (comm.DrainNotifications() > 0) lastActivity = Clock::now();
    }
    return true;
}

std::vector<std::string> PollLineRig::LineFrames() const {
    std::vector<std::string> frames;
    std::ifstream in(LogPath());
    std::string line;
    // A log line with " *" gives the text after it: "... *1Q12344C" gives "1Q12344C". Other lines
    // are skipped, and a missing log gives no frames.
    while (std::getline(in, line)) {
        const auto star = line.find(" *");
        if (star != std::string::npos) frames.push_back(line.substr(star + 2));
    }
    return frames;
}

std::size_t PollLineRig::FramesReceived() const { return FSimulator ? FSimulator->FramesReceived() : 0; }

}  // namespace lecterna::test
