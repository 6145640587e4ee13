// The device watch's lines in the journal: what it saw and what it did, one line per change
// of what it waits for. Shared by the watches of one port in turn, so that a device that
// keeps refusing to open writes its state once rather than once a try.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lecterna {

class TCommSink;

class TWatchNotes {
public:
    // Logs "<port>: <text>" unless it is the line logged last.
    void Note(const std::string& commPort, const std::string& text);
    // The next note is logged even if it repeats the last (a new loss of the line).
    void Forget();

private:
    std::mutex FLock;
    std::string FLast;
};

// What a device watch waits for and where it reports, on either platform.
struct TDeviceWatchSetup {
    std::string CommPort;
    std::string DataFolder;
    // The ports/ entry the port was last open through, if it was: while it is missing the
    // watch waits for it and does not fall back to another device the name could mean.
    std::string ReturnEntry;
    std::shared_ptr<TCommSink> Sink;
    std::uint64_t Session = 0;
    std::shared_ptr<TWatchNotes> Notes;
    // A device that is there is reported once this has passed (zero: at once), or at once
    // when it changes.
    std::chrono::milliseconds RetryAfter{0};
    // Where the refused open that led to this watch ended up ("" when it found no device;
    // none when no open was refused): a device found elsewhere has not refused yet and is
    // reported at once.
    std::optional<std::string> RefusedNode;
};

}  // namespace lecterna
