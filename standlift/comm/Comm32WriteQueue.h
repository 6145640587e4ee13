// The writer thread's queue, the same on every platform. It is bounded, so that a line that
// cannot keep up (flow control, a controller that stopped reading, a babbling controller
// that draws a query per answer) holds no growing backlog: a query is not queued while an
// earlier one still waits, and other frames stop being taken at a byte limit (the one query
// that may wait still gets in). Discard empties it for an Abort, whose frames must not wait behind it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace lecterna {

enum class TWriteKind : std::uint8_t { Frame, Query };

// What the queue has held, for tests and the benchmark.
struct TWriteQueueFigures {
    std::size_t Requests = 0;      // waiting now
    std::size_t Bytes = 0;         // waiting now
    std::size_t PeakRequests = 0;  // most ever waiting at once
    std::size_t PeakBytes = 0;
    std::uint64_t QueriesTaken = 0;    // queued, since the port opened
    std::uint64_t QueriesRefused = 0;  // a query already waited
    std::uint64_t FramesRefused = 0;   // the byte limit was reached
    std::uint64_t Discards = 0;
};

class TWriteQueue {
public:
    // A poll step sends at most eight frames of eleven bytes; this is room for thousands of
    // steps and for a caller's larger blocks, and still a bound.
    static constexpr std::size_t kMaxBytes = 512 * 1024;

    // False when the request was not queued (the queue is closed, a query already waits,
    // or the byte limit is reached).
    bool Push(std::vector<char> bytes, TWriteKind kind);
    std::optional<std::vector<char>> Pop();
    // Drops every waiting request and counts a discard, which the writer sees through
    // DiscardCount and stops the frame it is in the middle of.
    void Discard();
    std::uint64_t DiscardCount() const { return FDiscards.load(); }
    // From now on requests are refused and dropped: nothing will write them.
    void Close();
    TWriteQueueFigures Figures() const;

private:
    struct Request {
        std::vector<char> Bytes;
        TWriteKind Kind;
    };

    mutable std::mutex FLock;
    std::deque<Request> FQueue;
    std::size_t FBytes = 0;
    std::size_t FQueries = 0;
    bool FOpen = true;
    TWriteQueueFigures FFigures;
    std::atomic<std::uint64_t> FDiscards{0};
};

}  // namespace lecterna
