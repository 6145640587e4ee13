// TWriteThread on Windows: takes write requests from its own queue and puts them on the
// line with overlapped writes. A write the line holds back (flow control) waits for its
// completion or for the stop signal, never with a time-out loop.
#include "Comm32Threads_win.h"

namespace lecterna {

TWriteThread::TWriteThread(std::shared_ptr<TCommSession> session) : TCommThread(std::move(session)) {
    FQueueEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    FWriteDone.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TWriteThread::~TWriteThread() {
    if (FQueueEvent) ::CloseHandle(FQueueEvent);
    if (FWriteDone.hEvent) ::CloseHandle(FWriteDone.hEvent);
}

void TWriteThread::Queue(std::vector<char> bytes) {
    {
        std::lock_guard guard(FQueueLock);
        if (!FAccepting) return;
        FQueue.push_back(std::move(bytes));
    }
    ::SetEvent(FQueueEvent);
}

void TWriteThread::Execute() {
    const HANDLE waits[2] = {FSession->hCloseEvent, FQueueEvent};
    for (;;) {
        std::vector<char> next;
        bool taken = false;
        {
            std::lock_guard guard(FQueueLock);
            if (!FQueue.empty()) {
                next = std::move(FQueue.front());
                FQueue.pop_front();
                taken = true;
            }
        }
        if (!taken) {
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) break;
            if (woke == WAIT_OBJECT_0 + 1) continue;
            Hangup();
            break;
        }
        if (FSession->StopSignalled()) break;
        if (!HandleWriteData(next)) break;
    }
    {
        std::lock_guard guard(FQueueLock);
        FAccepting = false;
        FQueue.clear();
    }
    ::PurgeComm(FSession->hCommFile, PURGE_TXABORT | PURGE_TXCLEAR);
}

bool TWriteThread::HandleWriteData(const std::vector<char>& bytes) {
    const HANDLE port = FSession->hCommFile;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD size = static_cast<DWORD>(bytes.size() - done);
        DWORD written = 0;
        if (!::WriteFile(port, bytes.data() + done, size, &written, &FWriteDone)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                if (!PortClosedError(error)) Hangup();
                return false;
            }
            const HANDLE waits[2] = {FSession->hCloseEvent, FWriteDone.hEvent};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke != WAIT_OBJECT_0 + 1) {
                // Stopped (or the wait failed): end the write before its buffer goes away.
                ::CancelIo(port);
                ::GetOverlappedResult(port, &FWriteDone, &written, TRUE);
                if (woke != WAIT_OBJECT_0) Hangup();
                return false;
            }
            if (!::GetOverlappedResult(port, &FWriteDone, &written, FALSE)) {
                if (!PortClosedError(::GetLastError())) Hangup();
                return false;
            }
        }
        if (written == 0) {
            // Writes have no time-out, so a completed write that moved nothing means a
            // driver that will not take the bytes: retrying would spin.
            Hangup();
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace lecterna
