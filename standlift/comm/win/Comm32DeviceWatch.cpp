// The device watch on Windows: a look for the port's DOS device name once a second.
#include "Comm32DeviceWatch.h"

#include "Comm32Sink.h"
#include "platform/SerialDeviceName.h"

#include <windows.h>

#include <iterator>
#include <utility>

namespace lecterna {

// Any number below 1 from ComPortNumberOf counts as absent; otherwise COMn counts as present when
// QueryDosDeviceW returns a nonzero length, and the target text it fills is not read.
bool CommDeviceNamePresent(const std::string& commPort) {
    const int number = ComPortNumberOf(commPort);
    if (number < 1) return false;
    const std::wstring name = L"COM" + std::to_wstring(number);
    wchar_t target[512];
    return ::QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

TDeviceWatch::TDeviceWatch(TDeviceWatchSetup setup)
    : FCommPort(std::move(setup.CommPort)), FSink(std::move(setup.Sink)), FSession(setup.Session) {
    const std::chrono::milliseconds retryAfter = setup.RetryAfter;
    FStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Without the stop event no thread starts, and Valid reports false.
    if (FStop) FThread = std::thread([this, retryAfter] { Run(retryAfter); });
}

// The stop is set before the join so that Run's wait returns at once, and the event is closed only
// after the join because Run waits on it.
TDeviceWatch::~TDeviceWatch() {
    if (FStop) ::SetEvent(FStop);
    if (FThread.joinable()) FThread.join();
    if (FStop) ::CloseHandle(FStop);
}

void TDeviceWatch::Run(std::chrono::milliseconds retryAfter) {
    using Clock = std::chrono::steady_clock;
    // Example: with retryAfter 2500 ms and the name present throughout, it looks at 0, 1000 and
    // 2000 ms, then waits 500 and reports at 2500; a name found away at any look is reported at
    // the first look that finds it back.
    const Clock::time_point retryAt = Clock::now() + retryAfter;
    bool seenAway = false;
    for (;;) {
        const bool present = CommDeviceNamePresent(FCommPort);
        if (present && (seenAway || Clock::now() >= retryAt)) {
            TCommNotification back;
            back.Code = TCommNotificationCode::DeviceReturned;
            FSink->Post(FSession, std::move(back));
            return;
        }
        seenAway = seenAway || !present;
        std::chrono::milliseconds wait = kLookInterval;
        if (present) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(retryAt - Clock::now());
            if (left < wait) wait = left > std::chrono::milliseconds(0) ? left : std::chrono::milliseconds(0);
        }
        // The stop signal or a failed wait ends the watch without a post.
        if (::WaitForSingleObject(FStop, static_cast<DWORD>(wait.count())) != WAIT_TIMEOUT) return;
    }
}

}  // namespace lecterna
