// The platform-neutral half of TComm32: stored line settings, the order a start applies
// them in, the writer's queue and the device watch's end, and the running of notifications
// as events on the owner's thread.
#include "Comm32.h"

#include "shell/CoreLog.h"

#include <utility>
#include <vector>

// The platform's port threads and device watch, whose interfaces both platforms share.
#ifdef _WIN32
#include "win/Comm32Threads_win.h"
#else
#include "posix/Comm32DeviceWatch_posix.h"
#include "posix/Comm32Threads_posix.h"
#endif

namespace lecterna {
namespace {

template <typename Handler, typename... Args>
void RunEvent(const Handler& handler, Args&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        // A handler's failure must not stop the delivery of the events after it.
    }
}

}  // namespace

void TComm32::ForgetDeviceWatch() { FDeviceWatch.reset(); }

std::chrono::milliseconds TComm32::RetryDelay(int refusals) {
    std::chrono::milliseconds delay = kFirstRetry;
    for (int i = 1; i < refusals && delay < kLongestRetry; ++i) delay *= 2;
    return delay < kLongestRetry ? delay : kLongestRetry;
}

void TComm32::AwaitDevice(bool checkNow) {
    if (FSession) return;
    EndDeviceWatch();
    // A loss starts the count afresh; each watch after a refused open waits longer before
    // it tries a device that has not changed.
    FRefusals = checkNow ? 0 : FRefusals + 1;
    const std::chrono::milliseconds retryAfter = checkNow ? std::chrono::milliseconds(0) : RetryDelay(FRefusals);
    auto watch = std::make_unique<TDeviceWatch>(FCommPort, FDataFolder, FHWnd, FHWnd->BeginSession(), retryAfter);
    if (watch->Valid()) FDeviceWatch = std::move(watch);
}

void TComm32::EndDeviceWatch() {
    if (!FDeviceWatch) return;
    FDeviceWatch.reset();
    if (!FSession) FHWnd->EndSession();
}

bool TComm32::WriteCommData(const char* pDataToWrite, std::uint16_t dwSizeofDataToWrite) {
    if (!WriteThread) return false;
    if (dwSizeofDataToWrite == 0) return true;
    if (pDataToWrite == nullptr) return false;
    return WriteThread->Queue(std::vector<char>(pDataToWrite, pDataToWrite + dwSizeofDataToWrite), TWriteKind::Frame);
}

bool TComm32::WriteQueryData(const char* data, std::uint16_t size) {
    if (!WriteThread || data == nullptr || size == 0) return false;
    return WriteThread->Queue(std::vector<char>(data, data + size), TWriteKind::Query);
}

void TComm32::DiscardWrites() {
    if (WriteThread) WriteThread->Discard();
}

TWriteQueueFigures TComm32::WriteQueueFigures() const {
    return WriteThread ? WriteThread->Figures() : TWriteQueueFigures{};
}

TCommSinkFigures TComm32::NotificationFigures() const { return FHWnd->Figures(); }

void TComm32::PrepareLine(const std::string& commPort) {
    SetBaudRate(tbr9600);
    SetDataBits(tdbEight);
    SetCommPort(commPort);
}

bool TComm32::ApplyAll(TCommSession& session) const {
    return ApplyReadTimeout(session) && ApplyBaudRate(session) && ApplyParity(session) && ApplyDataBits(session) &&
           ApplyStopBits(session) && ApplyXonXoff(session) && ApplyNullStrip(session) && ApplyRtsControl(session) &&
           ApplyDtrControl(session);
}

bool TComm32::SetBaudRate(TBaudRate value) {
    FBaudRate = value;
    return !FSession || ApplyBaudRate(*FSession);
}

bool TComm32::SetParity(TParity value) {
    FParity = value;
    return !FSession || ApplyParity(*FSession);
}

bool TComm32::SetDataBits(TDataBits value) {
    FDataBits = value;
    return !FSession || ApplyDataBits(*FSession);
}

bool TComm32::SetStopBits(TStopBits value) {
    FStopBits = value;
    return !FSession || ApplyStopBits(*FSession);
}

bool TComm32::SetRtsControl(TRts value) {
    FRtsControl = value;
    return !FSession || ApplyRtsControl(*FSession);
}

bool TComm32::SetDtrControl(TDtr value) {
    FDtrControl = value;
    return !FSession || ApplyDtrControl(*FSession);
}

bool TComm32::SetXonXoff(bool value) {
    FXonXoff = value;
    return !FSession || ApplyXonXoff(*FSession);
}

bool TComm32::SetNullStrip(bool value) {
    FNullStrip = value;
    return !FSession || ApplyNullStrip(*FSession);
}

bool TComm32::SetReadTimeout(std::uint32_t milliseconds) {
    FReadTimeout = milliseconds;
    return !FSession || ApplyReadTimeout(*FSession);
}

void TComm32::SetNotificationWake(std::function<void()> wake) { FHWnd->SetWake(std::move(wake)); }

std::size_t TComm32::DrainNotifications() {
    // One at a time: a handler may stop and restart the port (which drops what is still
    // queued) or drain again from a nested event loop.
    std::size_t handled = 0;
    while (auto notification = FHWnd->Take()) {
        Dispatch(*notification);
        ++handled;
    }
    NoteDroppedNotifications();
    return handled;
}

void TComm32::NoteDroppedNotifications() {
    const std::uint64_t dropped = FHWnd->Figures().Dropped;
    if (dropped < FDroppedNoted) FDroppedNoted = 0;  // a new session counts from zero
    if (dropped == FDroppedNoted) return;
    // At the 1st, 10th, 100th, ... drop: a line that floods must not flood the journal too.
    std::uint64_t mark = 1;
    while (mark * 10 <= dropped) mark *= 10;
    const bool crossed = FDroppedNoted < mark;
    FDroppedNoted = dropped;
    if (!crossed) return;
    CoreLog(CoreLogArea::Serial, FCommPort + ": " + std::to_string(dropped) +
                                     " received chunks or line events dropped since the port opened: the program "
                                     "fell behind the line (a controller that sends without pause?)");
}

bool TComm32::WaitNotifications(std::chrono::milliseconds timeout) { return FHWnd->WaitNotEmpty(timeout); }

void TComm32::Dispatch(TCommNotification& notification) {
    switch (notification.Code) {
    case TCommNotificationCode::ReceiveData:
        RunEvent(OnReceiveData, notification.Buffer.data(), notification.Length);
        break;
    case TCommNotificationCode::RequestHangup:
        RunEvent(OnRequestHangup, *this);
        break;
    case TCommNotificationCode::ReceiveError:
        RunEvent(OnReceiveError, notification.Buffer.data(), notification.Length);
        break;
    case TCommNotificationCode::ReceiveRing:
        RunEvent(OnReceiveRing);
        break;
    case TCommNotificationCode::ReceiveRLSD:
        RunEvent(OnReceiveRLSD, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveCTS:
        RunEvent(OnReceiveCTS, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveDSR:
        RunEvent(OnReceiveDSR, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveTxEmpty:
        RunEvent(OnReceiveTxEmpty);
        break;
    case TCommNotificationCode::DeviceReturned:
        ForgetDeviceWatch();  // its thread has ended after posting
        RunEvent(OnDeviceReturned);
        break;
    case TCommNotificationCode::WriteData:
        break;
    }
}

}  // namespace lecterna
