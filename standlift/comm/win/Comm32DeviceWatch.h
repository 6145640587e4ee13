// Watches, on a thread of its own, for a port's DOS device name to be there again after the
// device went away (a USB adapter pulled and plugged back). Windows announces new ports only
// to windows (WM_DEVICECHANGE), which this component has none of, so the watch asks the
// object manager for the name once a second; it opens nothing. Posts DeviceReturned once.
#pragma once

#include "Comm32WatchNotes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace lecterna {

class TCommSink;

class TDeviceWatch {
public:
    // setup.RetryAfter: a name that is there is reported once this has passed (zero: at
    // once); one that was seen away is reported as soon as it is back. The data folder and
    // a return entry are not used: Windows names its ports itself.
    explicit TDeviceWatch(TDeviceWatchSetup setup);
    ~TDeviceWatch();
    TDeviceWatch(const TDeviceWatch&) = delete;
    TDeviceWatch& operator=(const TDeviceWatch&) = delete;

    bool Valid() const { return FStop != nullptr; }

    static constexpr std::chrono::milliseconds kLookInterval{1000};

private:
    void Run(std::chrono::milliseconds retryAfter);

    std::string FCommPort;
    std::shared_ptr<TCommSink> FSink;
    std::uint64_t FSession;
    // The stop event's handle, untyped: the shared half includes this header, and holds no
    // platform header.
    void* FStop = nullptr;
    std::thread FThread;
};

// True when the port's DOS device name (COMn) exists now.
bool CommDeviceNamePresent(const std::string& commPort);

}  // namespace lecterna
