// Helpers for the serial tests: a real pseudo-terminal pair, raw reads and writes with
// bounded waits, a recorder of TComm32 events, and a look at the process's threads.
#pragma once

#include "Comm32.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna::testing {

using namespace std::chrono_literals;

// openpty(): the test plays the far end on Master; Slave stays open as an observer (for
// termios and exclusive-mode checks) and so that closing the port never hangs up Master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void CloseMaster();

    int Master = -1;
    int Slave = -1;
    std::string SlavePath;
};

// Opens path raw and non-blocking, as a plain client of the line; -1 on failure.
int OpenRawLine(const std::string& path);

// Writes all of data (waiting for room with poll); false on error or after timeout.
bool WriteAll(int fd, std::string_view data, std::chrono::milliseconds timeout = 10s);
// Reads until size bytes are in or timeout passes; returns what arrived.
std::string ReadBytes(int fd, std::size_t size, std::chrono::milliseconds timeout = 5s);

// Collects the events of a TComm32; Wait drains notifications until the condition holds.
class CommRecorder {
public:
    explicit CommRecorder(TComm32& comm);

    bool Wait(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
    std::string Received() const;
    std::size_t ReceivedSize() const;

    TComm32& Comm;
    std::vector<std::string> Chunks;
    std::vector<std::chrono::steady_clock::time_point> ChunkTimes;
    std::vector<std::string> Errors;
    int Hangups = 0;
};

// Threads of this process whose name is name (as TComm32 names its threads).
int ThreadsNamed(const std::string& name);

// True when a thread of this name is asleep inside poll() (or ppoll()).
bool ThreadWaitsInPoll(const std::string& name);

}  // namespace lecterna::testing
