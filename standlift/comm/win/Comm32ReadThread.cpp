// TReadThread on Windows: one overlapped read of up to 1024 bytes and one overlapped wait
// for line events are always pending; the thread sleeps on them and on the stop signal
// without a time-out. The port's inter-byte time-out completes a read, so a burst arrives as
// one chunk.
#include "Comm32Device.h"
#include "Comm32Private.h"

#include "Comm32LineEvent.h"
#include "shell/CoreLog.h"

#include <string>

namespace lecterna {

// The reading of one session: one overlapped read and one overlapped line-event wait, each
// with its completion event, and the buffer the read fills.
struct TReadThread::TIo {
    explicit TIo(TReadThread& thread) : Thread(thread), FSession(thread.FSession.get()) {
        FReadDone.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        FEventDone.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~TIo() {
        if (FReadDone.hEvent) ::CloseHandle(FReadDone.hEvent);
        if (FEventDone.hEvent) ::CloseHandle(FEventDone.hEvent);
    }
    TIo(const TIo&) = delete;
    TIo& operator=(const TIo&) = delete;

    bool Valid() const { return FReadDone.hEvent != nullptr && FEventDone.hEvent != nullptr; }
    void Execute();
    bool SetupReadEvent();
    bool HandleReadEvent();
    bool HandleReadData(DWORD count);
    bool SetupCommEvent();
    bool HandleCommEvent(DWORD mask);
    // Cancels what is still pending and waits for it, so that the kernel no longer writes
    // into this thread's buffers.
    void FinishPending();
    void Hangup() { Thread.Hangup(); }

    TReadThread& Thread;
    TCommSession* const FSession;
    bool all_done = false;
    std::string rx_error_str;
    OVERLAPPED FReadDone{};
    OVERLAPPED FEventDone{};
    bool FReadPending = false;
    bool FEventPending = false;
    DWORD FEventMask = 0;
    char FBuffer[kChunkSize];
};

TReadThread::TReadThread(std::shared_ptr<TCommSession> session)
    : TCommThread(std::move(session)), FIo(std::make_unique<TIo>(*this)) {}

TReadThread::~TReadThread() = default;

bool TReadThread::Valid() const { return FIo->Valid(); }

void TReadThread::Execute() { FIo->Execute(); }

void TReadThread::TIo::Execute() {
    const HANDLE port = FSession->Io->hCommFile;
    if (!Valid()) {
        Hangup();
        return;
    }
    // A port that cannot report line events at all still carries data: Wine's serial driver
    // on a pseudo-terminal refuses the wait, as may a virtual port without modem lines. Such
    // a port is read without them (and the cause logged) rather than given up.
    bool lineEvents = false;
    for (const DWORD mask : {kCommEventsWatched, kCommEventTxEmpty}) {
        if (::SetCommMask(port, mask) && SetupCommEvent()) {
            lineEvents = true;
            break;
        }
        if (FSession->StopSignalled()) break;
        CoreLog("serial port: no line events for mask " + std::to_string(mask) + " (error " +
                std::to_string(::GetLastError()) + ")");
    }
    if (!lineEvents) ::SetCommMask(port, 0);
    if (!SetupReadEvent()) {
        if (!FSession->StopSignalled()) Hangup();
        FinishPending();
        return;
    }
    // Stop signal, line event, read completion: when several are set the first is served.
    // Without line events the wait leaves their slot out (a handle may not appear twice).
    const DWORD eventWoke = lineEvents ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0 + 3;  // + 3: never, with two
    const DWORD readWoke = lineEvents ? WAIT_OBJECT_0 + 2 : WAIT_OBJECT_0 + 1;
    const HANDLE waits[3] = {FSession->Io->hCloseEvent, lineEvents ? FEventDone.hEvent : FReadDone.hEvent,
                             FReadDone.hEvent};
    while (!all_done) {
        const DWORD woke = ::WaitForMultipleObjects(lineEvents ? 3 : 2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            ::OutputDebugStringA("Time to Exit");
            all_done = true;
        } else if (woke == eventWoke) {
            FEventPending = false;
            DWORD unused = 0;
            if (::GetOverlappedResult(port, &FEventDone, &unused, FALSE)) HandleCommEvent(FEventMask);
            if (!SetupCommEvent()) {
                if (!FSession->StopSignalled()) Hangup();
                break;
            }
        } else if (woke == readWoke) {
            if (!HandleReadEvent() || !SetupReadEvent()) {
                if (!FSession->StopSignalled()) Hangup();
                break;
            }
        } else {
            Hangup();
            break;
        }
    }
    ::PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
    FinishPending();
}

void TReadThread::TIo::FinishPending() {
    const HANDLE port = FSession->Io->hCommFile;
    if (!FReadPending && !FEventPending) return;
    // Ends both the read and the line-event wait this thread started.
    ::CancelIo(port);
    DWORD unused = 0;
    if (FReadPending) ::GetOverlappedResult(port, &FReadDone, &unused, TRUE);
    if (FEventPending) ::GetOverlappedResult(port, &FEventDone, &unused, TRUE);
    FReadPending = false;
    FEventPending = false;
}

bool TReadThread::TIo::SetupReadEvent() {
    const HANDLE port = FSession->Io->hCommFile;
    while (!FSession->StopSignalled()) {
        DWORD count = 0;
        if (::ReadFile(port, FBuffer, kChunkSize, &count, &FReadDone)) {
            // Completed at once; a read that a purge cut short brings nothing and is no failure.
            if (count > 0 && !HandleReadData(count)) return false;
            continue;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            FReadPending = true;
            return true;
        }
        if (error == ERROR_OPERATION_ABORTED) continue;  // PurgeTheComms aborted it
        if (!PortClosedError(error)) Hangup();
        return false;
    }
    return false;
}

bool TReadThread::TIo::HandleReadEvent() {
    FReadPending = false;
    DWORD count = 0;
    if (!::GetOverlappedResult(FSession->Io->hCommFile, &FReadDone, &count, FALSE)) {
        const DWORD error = ::GetLastError();
        // A purge aborts the pending read: discarded input, not a failed port.
        if (error == ERROR_OPERATION_ABORTED && !FSession->StopSignalled()) return true;
        if (!PortClosedError(error)) Hangup();
        return false;
    }
    if (count == 0) return true;
    return HandleReadData(count);
}

bool TReadThread::TIo::HandleReadData(DWORD count) {
    if (count == 0) return false;
    TCommNotification data;
    data.Code = TCommNotificationCode::ReceiveData;
    data.Length = static_cast<std::uint16_t>(count);
    data.Buffer.assign(FBuffer, FBuffer + count);
    data.Buffer.push_back('\0');
    return FSession->Post(std::move(data));
}

bool TReadThread::TIo::SetupCommEvent() {
    const HANDLE port = FSession->Io->hCommFile;
    while (!FSession->StopSignalled()) {
        FEventMask = 0;
        if (::WaitCommEvent(port, &FEventMask, &FEventDone)) {
            if (HandleCommEvent(FEventMask)) continue;
            return false;
        }
        if (::GetLastError() == ERROR_IO_PENDING) {
            FEventPending = true;
            return true;
        }
        return false;
    }
    return false;
}

bool TReadThread::TIo::HandleCommEvent(DWORD mask) {
    const HANDLE port = FSession->Io->hCommFile;
    TLineEventQueries queries;
    queries.ClearErrors = [port](std::uint32_t& flags) {
        DWORD errors = 0;
        if (!::ClearCommError(port, &errors, nullptr)) return false;
        flags = errors;
        return true;
    };
    queries.ModemStatus = [port](std::uint32_t& status) {
        DWORD lines = 0;
        if (!::GetCommModemStatus(port, &lines)) return false;
        status = lines;
        return true;
    };
    std::optional<TCommNotification> notification = LineEventNotification(mask, queries);
    if (!notification) return false;
    if (notification->Code == TCommNotificationCode::ReceiveError)
        rx_error_str.assign(notification->Buffer.data(), notification->Length);
    return FSession->Post(std::move(*notification));
}

}  // namespace lecterna
