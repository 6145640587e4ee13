// Waits, on a thread of its own, for a port's device to be there again after it went away:
// inotify on the folder of the ports/COMn entry and on the folder of the device it names,
// so that nothing runs while the device is absent. Posts DeviceReturned to the sink once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

struct inotify_event;

namespace lecterna {

class TCommSink;

class TDeviceWatch {
public:
    // A change of the entry or of the device it names leads to a look, and a device found
    // there is posted. One that is there without a change is posted once retryAfter has
    // passed (zero: at once): after a refused open, the change that should have ended its
    // refusal may have come before the watch was in place, or never comes at all (a port
    // another program let go of).
    TDeviceWatch(std::string commPort, std::string dataFolder, std::shared_ptr<TCommSink> sink, std::uint64_t session,
                 std::chrono::milliseconds retryAfter);
    // Stops the thread and waits for it.
    ~TDeviceWatch();
    TDeviceWatch(const TDeviceWatch&) = delete;
    TDeviceWatch& operator=(const TDeviceWatch&) = delete;

    bool Valid() const { return FInotify >= 0 && FStop >= 0; }

private:
    // What a round watches: the device the port names now and the folders whose changes
    // may bring it (none empty twice).
    struct TAim {
        std::string Device;
        std::string Folders[2];
        bool operator==(const TAim&) const = default;
    };

    void Run(std::chrono::milliseconds retryAfter);
    TAim Aim() const;
    void WatchFolders(const TAim& aim);
    bool Concerns(const inotify_event& event, const std::string& device);
    std::filesystem::path PortEntry() const;
    std::filesystem::path DeviceNode(const std::string& device) const;

    std::string FCommPort;
    std::string FDataFolder;
    std::shared_ptr<TCommSink> FSink;
    std::uint64_t FSession;
    int FInotify = -1;
    int FStop = -1;
    int FWatches[2] = {-1, -1};
    std::string FWatched[2];  // the folders FWatches watch
    std::thread FThread;
};

}  // namespace lecterna
