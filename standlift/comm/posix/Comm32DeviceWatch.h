// Waits, on a thread of its own, for a port's device to be there again after it went away:
// inotify on every folder along the way from the ports/COMn entry, through each link it
// leads through, to the device node, so that nothing runs while the device is absent.
// Posts DeviceReturned to the sink once, and notes in the journal what it saw and did.
#pragma once

#include "Comm32WatchNotes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

struct inotify_event;

namespace lecterna {

class TCommSink;

class TDeviceWatch {
public:
    // A change of the entry, of a link on the way or of the node leads to a look, and a
    // device found there is posted. One that is there without a change is posted once
    // RetryAfter has passed (zero: at once): after a refused open, the change that should
    // have ended its refusal may have come before the watch was in place, or never comes at
    // all (a port another program let go of).
    explicit TDeviceWatch(TDeviceWatchSetup setup);
    // Stops the thread and waits for it.
    ~TDeviceWatch();
    TDeviceWatch(const TDeviceWatch&) = delete;
    TDeviceWatch& operator=(const TDeviceWatch&) = delete;

    bool Valid() const { return FInotify >= 0 && FStop >= 0; }

private:
    enum class TFound { NoEntry, NoNode, Node };

    // What a round waits for: the device the port names now, the node its links lead to,
    // whether they are there, and for each folder on the way the names in it that matter.
    struct TAim {
        std::string Device;
        std::string Node;
        TFound Found = TFound::NoEntry;
        std::map<std::string, std::set<std::string>> Names;
        bool operator==(const TAim&) const = default;
    };

    void Run();
    TAim Aim() const;
    std::string DeviceName() const;
    void WatchFolders(const TAim& aim);
    // The event's text when it concerns the aim ("/dev/pts/4 created"), else empty.
    std::string Concerns(const inotify_event& event);
    void Note(const TAim& aim, const std::string& seen, bool reporting,
              std::chrono::steady_clock::duration retryIn) const;

    TDeviceWatchSetup FSetup;
    int FInotify = -1;
    int FStop = -1;
    std::map<std::string, int> FWatches;                 // watched folder -> watch
    std::map<int, std::set<std::string>> FNamesByWatch;  // the names that matter under a watch
    std::thread FThread;
};

}  // namespace lecterna
