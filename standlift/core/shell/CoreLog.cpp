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

CoreLogSink& LineSink() {
    static CoreLogSink sink;
    return sink;
}

CoreLogAreaSink& AreaSink() {
    static CoreLogAreaSink sink;
    return sink;
}

}  // namespace

CoreLogSink SetCoreLogSink(CoreLogSink sink) {
    const std::lock_guard<std::mutex> guard(SinkLock());
    return std::exchange(LineSink(), std::move(sink));
}

CoreLogAreaSink SetCoreLogAreaSink(CoreLogAreaSink sink) {
    const std::lock_guard<std::mutex> guard(SinkLock());
    return std::exchange(AreaSink(), std::move(sink));
}

const char* CoreLogAreaName(CoreLogArea area) {
    switch (area) {
    case CoreLogArea::Serial:
        return "serial";
    case CoreLogArea::Files:
        return "files";
    case CoreLogArea::Link:
        return "link";
    case CoreLogArea::Help:
        return "help";
    case CoreLogArea::Setup:
        return "setup";
    case CoreLogArea::Remote:
        return "remote";
    case CoreLogArea::Venue:
        return "venue";
    case CoreLogArea::General:
        break;
    }
    return "core";
}

void CoreLog(const std::string& line) { CoreLog(CoreLogArea::General, line); }

void CoreLog(CoreLogArea area, const std::string& line, CoreLogLevel level) {
    const std::lock_guard<std::mutex> guard(SinkLock());
    try {
        if (LineSink()) {
            LineSink()(line);
            return;
        }
        if (AreaSink()) {
            AreaSink()(area, level, line);
            return;
        }
    } catch (...) {
        // A failing sink falls back to standard error below.
    }
    // Without a sink, debug details stay quiet as they do under Qt's default rules.
    if (level == CoreLogLevel::Debug) return;
    std::fprintf(stderr, "Standlift: %s: %s\n", CoreLogAreaName(area), line.c_str());
}

}  // namespace lecterna
