// The device watch's journal lines, without repeats.
#include "Comm32WatchNotes.h"

#include "shell/CoreLog.h"

namespace lecterna {

void TWatchNotes::Note(const std::string& commPort, const std::string& text) {
    std::string line = commPort + ": " + text;
    {
        std::lock_guard guard(FLock);
        // One instance may be shared by several watches, so a line is skipped only when it matches
        // the last line logged through this instance. The log write happens outside the lock.
        if (line == FLast) return;
        FLast = line;
    }
    CoreLog(CoreLogArea::Serial, line);
}

void TWatchNotes::Forget() {
    std::lock_guard guard(FLock);
    FLast.clear();
}

}  // namespace lecterna
