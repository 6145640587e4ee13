// Default sink of the core's logging hook: one line on standard error, under a lock so that
// lines from the port threads and the user-interface thread do not interleave.
#include "shell/CoreLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace lecterna {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

CoreLogSink& Sink() {
    static CoreLogSink sink;
    return sink;
}

}  // namespace

CoreLogSink SetCoreLogSink(CoreLogSink sink) {
    const std::lock_guard<std::mutex> guard(SinkLock());
    return std::exchange(Sink(), std::move(sink));
}

void CoreLog(const std::string& line) {
    const std::lock_guard<std::mutex> guard(SinkLock());
    try {
        if (Sink()) {
            Sink()(line);
            return;
        }
    } catch (...) {
        // A failing sink falls back to standard error below.
    }
    std::fprintf(stderr, "Standlift: %s\n", line.c_str());
}

}  // namespace lecterna
