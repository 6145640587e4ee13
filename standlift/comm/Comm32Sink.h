// The notification sink of the serial port component: a thread-safe queue that the reader
// and writer threads post to and the owner drains on its user-interface thread, in posting
// order. Posts from a stopped session are dropped, so a restart never sees stale events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lecterna {

// Codes counted from the platform's first user message code (1024), as the component
// has always numbered them.
enum class TCommNotificationCode : std::uint16_t {
    ReceiveData = 1025,    // Buffer: the bytes plus a terminating zero byte
    RequestHangup = 1026,  // a thread stopped because the port failed
    ReceiveError = 1027,   // Buffer: the line error text (no terminating zero counted)
    WriteData = 1028,      // writer queue only: never posted to the sink
    ReceiveRing = 1029,
    ReceiveRLSD = 1030,  // Flag: carrier now present
    ReceiveCTS = 1031,   // Flag: CTS now on
    ReceiveDSR = 1032,   // Flag: DSR now on
    ReceiveTxEmpty = 1033,
    DeviceReturned = 1034,  // the device of a port that went away is there again
};

struct TCommNotification {
    TCommNotificationCode Code = TCommNotificationCode::RequestHangup;
    std::vector<char> Buffer;  // owned by whoever holds the notification
    std::uint16_t Length = 0;  // bytes of Buffer the event reports
    bool Flag = false;
};

// What the queue holds and has held since its session began.
struct TCommSinkFigures {
    std::size_t Queued = 0;
    std::size_t Peak = 0;
    std::uint64_t Dropped = 0;  // refused because the queue was full
};

class TCommSink {
public:
    // Room for this many notifications. The reader posts a chunk at most every 1024 bytes
    // or every read time-out, so a full queue means the owner has fallen far behind the
    // line (a babbling controller): further data and line errors are dropped and counted
    // rather than kept without bound. A hang-up and a device's return are always queued;
    // each comes once from a thread that then ends.
    static constexpr std::size_t kMaxQueued = 256;

    // Called on the posting thread after every post (outside the sink's lock), so that an
    // event loop can schedule a drain. Not called for posts that are dropped.
    void SetWake(std::function<void()> wake);

    // A new session id; posts tagged with any older id are dropped from now on, and the
    // notifications still queued are released.
    std::uint64_t BeginSession();
    void EndSession();

    // False when the session has ended (the notification is dropped). A notification that
    // finds the queue full is dropped and counted, and still returns true: the thread that
    // posts it goes on reading.
    bool Post(std::uint64_t session, TCommNotification notification);
    TCommSinkFigures Figures() const;

    std::optional<TCommNotification> Take();
    // Waits up to timeout for the queue to hold something; true when it does.
    bool WaitNotEmpty(std::chrono::milliseconds timeout);

private:
    mutable std::mutex FLock;
    std::condition_variable FPosted;
    std::deque<TCommNotification> FQueue;
    std::function<void()> FWake;
    std::uint64_t FSession = 0;
    bool FSessionOpen = false;
    TCommSinkFigures FFigures;
};

}  // namespace lecterna
