// Notification queue between the serial threads and the owner's user-interface thread.
#include "Comm32Sink.h"

#include <utility>

namespace lecterna {

void TCommSink::SetWake(std::function<void()> wake) {
    std::lock_guard guard(FLock);
    FWake = std::move(wake);
}

std::uint64_t TCommSink::BeginSession() {
    std::lock_guard guard(FLock);
    FQueue.clear();
    FSessionOpen = true;
    return ++FSession;
}

void TCommSink::EndSession() {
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
        FQueue.push_back(std::move(notification));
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

bool TCommSink::WaitNotEmpty(std::chrono::milliseconds timeout) {
    std::unique_lock guard(FLock);
    return FPosted.wait_for(guard, timeout, [this] { return !FQueue.empty(); });
}

}  // namespace lecterna
