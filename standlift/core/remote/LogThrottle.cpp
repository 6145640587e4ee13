#include "remote/LogThrottle.h"

namespace lecterna {

bool LogThrottle::Admit(const std::string& kind, std::int64_t nowMs) {
    auto [it, fresh] = FKinds.try_emplace(kind, Window{nowMs, 0, 0});
    Window& w = it->second;
    // A window that ended with lines held back is reported by Flush before a new one opens,
    // so the count always reaches the log in order.
    if (!fresh && nowMs - w.StartMs >= FRule.WindowMs && w.HeldBack == 0) w = Window{nowMs, 0, 0};
    if (w.HeldBack == 0 && w.Written < FRule.Lines) {
        ++w.Written;
        return true;
    }
    ++w.HeldBack;
    return false;
}

std::vector<LogThrottle::Held> LogThrottle::Flush(std::int64_t nowMs) {
    std::vector<Held> held;
    for (auto& [kind, w] : FKinds) {
        if (w.HeldBack == 0 || nowMs - w.StartMs < FRule.WindowMs) continue;
        held.push_back({kind, w.HeldBack});
        // The window that follows starts full: the flood that filled the last one is
        // probably still on, and is counted, not written line by line.
        w = Window{nowMs, FRule.Lines, 0};
    }
    return held;
}

bool LogThrottle::Holding() const {
    for (const auto& [kind, w] : FKinds)
        if (w.HeldBack > 0) return true;
    return false;
}

}  // namespace lecterna
