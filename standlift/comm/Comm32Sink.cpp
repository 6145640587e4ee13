// Notification queue between the serial threads and the owner's user-interface thread.
#include "Comm32Sink.h"

#include <algorithm>
#include <utility>

namespace lecterna {

void TCommSink::SetWake(std::function<void()> wake) {
    std::lock_guard guard(FLock);
    FWake = std::move(wake);
}

// The queue and its figures are reset, so Peak and Dropped count from this session only. Since
// FSession starts at 0, the first id returned is 1.
std::uint64_t TCommSink::BeginSession() {
    std::lock_guard guard(FLock);
    FQueue.clear();
    FFigures = {};
    FSessionOpen = true;
    return ++FSession;
}

void TCommSink::EndSession() {
    // The queued notifications are swapped out under the lock and freed when `dropped` leaves
    // scope, after the lock is released. The increment makes any id handed out earlier fail in
    // Post.
    std::deque<TCommNotification> dropped;
    {
        std::lock_guard guard(FLock);
        FSessionOpen = false;
        ++FSession;
        dropped.swap(FQueue);
    }
}

bool TCommSink::Post(std::uint64_t session, TCommNotification notification) {
    std::function<void()> wake;
    {
        std::lock_guard guard(FLock);
        if (!FSessionOpen || session != FSession) return false;
        // A hang-up or a device's return skips the size check, so the queue can grow past
        // kMaxQueued by these.
        const bool always = notification.Code == TCommNotificationCode::RequestHangup ||
                            notification.Code == TCommNotificationCode::DeviceReturned;
        if (FQueue.size() >= kMaxQueued && !always) {
            ++FFigures.Dropped;
            return true;
        }
        FQueue.push_back(std::move(notification));
        FFigures.Peak = std::max(FFigures.Peak, FQueue.size());
        // The wake is copied under the lock and called after it is released. The mutex is not
        // recursive, so a wake that posts or takes would otherwise deadlock.
        wake = FWake;
    }
    FPosted.notify_all();
    if (wake) wake();
    return true;
}

std::optional<TCommNotification> TCommSink::Take() {
    std::lock_guard guard(FLock);
    if (FQueue.empty()) return std::nullopt;
    TCommNotification front = std::move(FQueue.front());
    FQueue.pop_front();
    return front;
}

TCommSinkFigures TCommSink::Figures() const {
    std::lock_guard guard(FLock);
    TCommSinkFigures figures = FFigures;
    figures.Queued = FQueue.size();
    return figures;
}

bool TCommSink::WaitNotEmpty(std::chrono::milliseconds timeout) {
    std::unique_lock guard(FLock);
    // The predicate covers spurious wake-ups and a post made before the wait began.
    return FPosted.wait_for(guard, timeout, [this] { return !FQueue.empty(); });
}

}  // namespace lecterna
