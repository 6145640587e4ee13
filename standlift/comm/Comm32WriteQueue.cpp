// The bounded queue between TComm32 and its writer thread.
#include "Comm32WriteQueue.h"

#include <algorithm>
#include <utility>

namespace lecterna {

bool TWriteQueue::Push(std::vector<char> bytes, TWriteKind kind) {
    std::lock_guard guard(FLock);
    if (!FOpen) return false;
    // Only one query may wait at a time; a second is refused and counted, whatever its size.
    if (kind == TWriteKind::Query && FQueries > 0) {
        ++FFigures.QueriesRefused;
        return false;
    }
    // The byte limit applies to frames only, so a query can push FBytes past kMaxBytes. For
    // example, with 524,280 bytes waiting, an 11-byte frame makes 524,291, which is over 524,288
    // and refused.
    if (kind == TWriteKind::Frame && FBytes + bytes.size() > kMaxBytes) {
        ++FFigures.FramesRefused;
        return false;
    }
    FBytes += bytes.size();
    if (kind == TWriteKind::Query) {
        ++FQueries;
        ++FFigures.QueriesTaken;
    }
    FQueue.push_back(Request{std::move(bytes), kind});
    FFigures.PeakRequests = std::max(FFigures.PeakRequests, FQueue.size());
    FFigures.PeakBytes = std::max(FFigures.PeakBytes, FBytes);
    return true;
}

std::optional<std::vector<char>> TWriteQueue::Pop() {
    std::lock_guard guard(FLock);
    if (FQueue.empty()) return std::nullopt;
    Request front = std::move(FQueue.front());
    FQueue.pop_front();
    // FBytes and FQueries are kept equal to what the queue holds, so the next Push sees the true
    // totals.
    FBytes -= front.Bytes.size();
    if (front.Kind == TWriteKind::Query) --FQueries;
    return std::move(front.Bytes);
}

void TWriteQueue::Discard() {
    std::deque<Request> dropped;
    {
        std::lock_guard guard(FLock);
        // The requests are swapped out so their buffers are freed after the lock is released.
        dropped.swap(FQueue);
        FBytes = 0;
        FQueries = 0;
        ++FFigures.Discards;
        // The atomic lets the writer read DiscardCount without taking FLock; FFigures.Discards
        // keeps the same count for Figures.
        FDiscards.fetch_add(1);
    }
}

void TWriteQueue::Close() {
    std::deque<Request> dropped;
    {
        std::lock_guard guard(FLock);
        // Unlike Discard, no discard is counted here, and every later Push fails at the FOpen
        // check.
        FOpen = false;
        dropped.swap(FQueue);
        FBytes = 0;
        FQueries = 0;
    }
}

TWriteQueueFigures TWriteQueue::Figures() const {
    std::lock_guard guard(FLock);
    TWriteQueueFigures figures = FFigures;
    // Requests and Bytes come from the live queue; the other figures are the running totals.
    figures.Requests = FQueue.size();
    figures.Bytes = FBytes;
    return figures;
}

}  // namespace lecterna
