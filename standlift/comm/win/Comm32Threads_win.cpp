// The session shared by TComm32 and its threads on Windows, the thread base class with its
// bounded stop and priority, and the device watch.
#include "Comm32Threads_win.h"

#include "platform/SerialDeviceName.h"
#include "platform/WideText_win.h"

#include <utility>

namespace lecterna {

// The stop event is manual reset and starts clear; when its creation fails hCloseEvent stays null
// and Valid is false. SinkSession keeps its default of 0 here.
TCommSession::TCommSession(HANDLE commFile, std::shared_ptr<TCommSink> sink)
    : hCommFile(commFile), hComm32Window(std::move(sink)) {
    hCloseEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The port is closed before the stop event, and ClosePort skips a port that is already closed, so
// an earlier ClosePort does no harm.
TCommSession::~TCommSession() {
    ClosePort();
    if (hCloseEvent) ::CloseHandle(hCloseEvent);
}

void TCommSession::SignalStop() { ::SetEvent(hCloseEvent); }

// A zero-time-out poll; because the event is manual reset, this stays true once SignalStop has
// run.
bool TCommSession::StopSignalled() const { return ::WaitForSingleObject(hCloseEvent, 0) == WAIT_OBJECT_0; }

void TCommSession::ClosePort() {
    if (hCommFile == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(hCommFile);
    hCommFile = INVALID_HANDLE_VALUE;
}

bool TCommSession::Post(TCommNotification notification) const {
    return hComm32Window->Post(SinkSession, std::move(notification));
}

void TCommSession::PostHangup() const {
    TCommNotification hangup;
    hangup.Code = TCommNotificationCode::RequestHangup;
    Post(std::move(hangup));
}

// ERROR_OPERATION_ABORTED is in this set, so callers that treat a purge as no failure test for it
// before calling this.
bool PortClosedError(DWORD error) { return error == ERROR_INVALID_HANDLE || error == ERROR_OPERATION_ABORTED; }

TCommThread::TCommThread(std::shared_ptr<TCommSession> session) : FSession(std::move(session)) {}

// Start's lambda owns a reference, so the last one can drop on this very thread; a thread cannot
// join itself, so it detaches instead.
TCommThread::~TCommThread() {
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

// name is kept as a pointer and read by the new thread, so it must outlive this call.
void TCommThread::Start(const std::shared_ptr<TCommThread>& thread, const wchar_t* name, int priority) {
    // The running thread holds its own reference, so an abandoned thread keeps its state.
    thread->FThread = std::thread([thread, name, priority] { thread->Run(name, priority); });
}

void TCommThread::Run(const wchar_t* name, int priority) {
    // SetThreadDescription is Windows 10 and later: looked up, not linked.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // When the entry is not found the description is skipped and the thread still runs.
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        const auto setDescription =
            reinterpret_cast<SetDescription>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
        if (setDescription) setDescription(::GetCurrentThread(), name);
    }
    ::SetThreadPriority(::GetCurrentThread(), priority);
    // Any exception from Execute ends in a hang-up, so FFinished is still set and WaitFor's
    // waiters are released.
    try {
        Execute();
    } catch (...) {
        // Out of memory or a failed system resource: end as after a port failure.
        Hangup();
    }
    {
        // FFinished is set under FLock before the notify, so a WaitFor between its check and its
        // sleep cannot miss it.
        std::lock_guard guard(FLock);
        FFinished = true;
    }
    FEnded.notify_all();
}

void TCommThread::Hangup() {
    if (FHungUp) return;
    FHungUp = true;
    FSession->PostHangup();
}

bool TCommThread::WaitFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock guard(FLock);
        // False once timeout passes with FFinished still clear; the thread is then neither joined
        // nor detached until Abandon or the destructor.
        if (!FEnded.wait_for(guard, timeout, [this] { return FFinished; })) return false;
    }
    if (FThread.joinable()) FThread.join();
    return true;
}

void TCommThread::Abandon() {
    // The detached thread keeps the object and its session alive through its own reference until
    // Run returns.
    if (FThread.joinable()) FThread.detach();
}

bool CommDeviceNamePresent(const std::string& commPort) {
    const int number = ComPortNumberOf(commPort);
    if (number < 1) return false;
    const std::wstring name = L"COM" + std::to_wstring(number);
    wchar_t target[512];
    return ::QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

// dataFolder is ignored; a thread starts only when the stop event exists.
TDeviceWatch::TDeviceWatch(std::string commPort, std::string /*dataFolder*/, std::shared_ptr<TCommSink> sink,
                           std::uint64_t session, std::chrono::milliseconds retryAfter)
    : FCommPort(std::move(commPort)), FSink(std::move(sink)), FSession(session) {
    FStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (FStop) FThread = std::thread([this, retryAfter] { Run(retryAfter); });
}

// The stop is set before the join so Run's wait wakes; the event is closed only after Run has
// returned.
TDeviceWatch::~TDeviceWatch() {
    if (FStop) ::SetEvent(FStop);
    if (FThread.joinable()) FThread.join();
    if (FStop) ::CloseHandle(FStop);
}

void TDeviceWatch::Run(std::chrono::milliseconds retryAfter) {
    using Clock = std::chrono::steady_clock;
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
            // Rounded up so the last wait never ends just short of retryAt; a deadline already
            // passed gives a zero wait.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(retryAt - Clock::now());
            if (left < wait) wait = left > std::chrono::milliseconds(0) ? left : std::chrono::milliseconds(0);
        }
        if (::WaitForSingleObject(FStop, static_cast<DWORD>(wait.count())) != WAIT_TIMEOUT) return;
    }
}

}  // namespace lecterna
