// The stand controller simulator: serves the controller's side of the stand line on a new
// pseudo-terminal (or a given device), answering frames with the StandBank model, with
// optional line-rate pacing, noise, split replies and a frame log. Runs as the standsim
// program or on a thread of a test.
#pragma once

#include "StandBank.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <thread>

namespace lecterna::standsim {

struct StandSimConfig {
    StandBankConfig Stands;
    std::string Device;       // empty: open a new pseudo-terminal
    int Baud = 9600;          // line rate for pacing (10 bits a byte, 8N1)
    bool PaceOutput = false;  // send no faster than the line rate
    bool PaceInput = false;   // a frame counts as received when its last
                              // byte would have finished at the line rate
    int NoiseBytes = 0;       // random bytes (never ':') before each reply
    unsigned Seed = 1;
    int SplitBytes = 0;                       // > 0: replies go out this many bytes a write
    std::chrono::milliseconds SplitGap{0};    // pause between the pieces of a split reply
    std::chrono::milliseconds ReplyDelay{0};  // from a frame's arrival to its effect
    // A stuck controller: > 0 makes it send ":" this stand "B" over and over, as fast as
    // the line takes it (at the line rate with PaceOutput), and ignore every frame it
    // receives meanwhile (logged as ignored). BabbleFor > 0 ends the fault after that long.
    int BabbleStand = 0;
    std::chrono::milliseconds BabbleFor{0};
    // While babbling, read nothing either: what is sent to it waits in the line's buffers
    // (and then holds the sender back) until the babble ends.
    bool BabbleDeaf = false;
    std::string LogFile;  // every frame received, with a timestamp,
                          // and when stands start moving and come to rest
    // Empty: steady time. A clock of a test's own must be safe to read from the simulator's
    // thread; delays and pacing then fall due only as it is moved.
    SimTimeSource Clock;
};

class StandSimulator {
public:
    explicit StandSimulator(StandSimConfig config);
    ~StandSimulator();
    StandSimulator(const StandSimulator&) = delete;
    StandSimulator& operator=(const StandSimulator&) = delete;

    // Opens the pseudo-terminal (or the device) and the log file.
    bool Open(std::string& error);
    // The path the program should open: the pseudo-terminal's slave, or the device.
    const std::string& PortPath() const { return FPortPath; }

    // Serves the line until stopFd becomes readable; false on a fatal error.
    bool Run(int stopFd, std::string& error);

    // For tests: Open (if not yet open) and Run on a thread of its own; Stop ends it.
    bool Start(std::string& error);
    void Stop();

    std::size_t FramesReceived() const { return FFramesReceived.load(); }

    // For tests, before Stop: hands over the simulator's own hold on its terminal's slave
    // (-1 when it has none); the caller closes it. While it is open the terminal's number
    // stays taken after Stop, though its node is gone, so that no other program's terminal
    // can turn up under the old name.
    int TakeHeldSlave();

    // Starts or ends the babble fault of config.BabbleStand (stand 1 when none is set),
    // from any thread; BabbleFor counts from the start.
    void SetBabbling(bool on);
    bool Babbling() const { return FBabbling.load(); }
    // Bytes of babble written to the line so far.
    std::size_t BabbleBytes() const { return FBabbleBytes.load(); }
    // Bytes received and not yet read (the line's own receive buffer); 0 when closed.
    std::size_t UnreadInput() const;

private:
    struct Due {
        SimClock::time_point At;
        CommandFrame Frame;
    };
    struct Piece {
        std::string Bytes;
        std::size_t Sent = 0;
        SimClock::time_point NotBefore;
        bool Babble = false;
    };

    bool OpenPseudoTerminal(std::string& error);
    bool OpenDevice(std::string& error);
    void CloseLine();
    void TakeInput(SimClock::time_point now);
    void Carry(const Due& due);
    // Writes what is due; sets next to when more will be due and reports whether the line
    // is full (wait for room).
    bool Flush(SimClock::time_point now, SimClock::time_point& next);
    void LogFrame(const CommandFrame& frame, const char* extra = "");
    // Takes a start of the babble fault from SetBabbling, and ends it when BabbleFor is up.
    void TakeBabbleSwitch(SimClock::time_point now);
    // Logs a stand that a frame set moving or found at rest, and the moment all are still.
    void LogMotion(int index, bool movingBefore, SimClock::time_point t);
    void LogLine(const std::string& text);
    SimClock::duration ByteTime() const;
    SimClock::time_point Now() const;

    StandSimConfig FConfig;
    StandBank FBank;
    CommandFrameReader FReader;
    std::mt19937 FNoise;
    std::string FPortPath;
    int FLine = -1;       // pty master or the device
    int FHoldSlave = -1;  // keeps the pty's slave side open between the program's opens
    std::FILE* FLog = nullptr;
    std::array<bool, 8> FLoggedMoving{};  // stands whose start the log has and not yet their rest
    std::deque<Due> FDue;
    std::deque<Piece> FOut;
    SimClock::time_point FInputLineFree;
    SimClock::time_point FOutputLineFree;
    std::atomic<std::size_t> FFramesReceived{0};
    std::atomic<bool> FBabbling{false};
    std::atomic<bool> FBabbleStarted{false};  // set by SetBabbling(true), taken by the loop
    std::atomic<std::size_t> FBabbleBytes{0};
    SimClock::time_point FBabbleEnd = SimClock::time_point::max();
    int FWakeEvent = -1;  // wakes the loop when the babble fault is switched

    std::thread FThread;
    int FStopEvent = -1;
};

}  // namespace lecterna::standsim
