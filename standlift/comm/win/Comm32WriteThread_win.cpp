// TWriteThread on Windows: takes write requests from its own queue and puts them on the
// line with overlapped writes. A write the line holds back (flow control) waits for its
// completion or for the stop signal, never with a time-out loop.
#include "Comm32Threads_win.h"

#include <optional>

namespace lecterna {

TWriteThread::TWriteThread(std::shared_ptr<TCommSession> session) : TCommThread(std::move(session)) {
    FQueueEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    FWriteDone.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TWriteThread::~TWriteThread() {
    if (FQueueEvent) ::CloseHandle(FQueueEvent);
    if (FWriteDone.hEvent) ::CloseHandle(FWriteDone.hEvent);
}

bool TWriteThread::Queue(std::vector<char> bytes, TWriteKind kind) {
    if (!FQueue.Push(std::move(bytes), kind)) return false;
    ::SetEvent(FQueueEvent);
    return true;
}

void TWriteThread::Discard() {
    FQueue.Discard();
    // Ends a write in progress too: its completion comes back with what it moved so far.
    ::PurgeComm(FSession->hCommFile, PURGE_TXABORT | PURGE_TXCLEAR);
}

void TWriteThread::Execute() {
    const HANDLE waits[2] = {FSession->hCloseEvent, FQueueEvent};
    for (;;) {
        std::optional<std::vector<char>> next = FQueue.Pop();
        if (!next) {
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) break;
            if (woke == WAIT_OBJECT_0 + 1) continue;
            Hangup();
            break;
        }
        if (FSession->StopSignalled()) break;
        if (!HandleWriteData(*next)) break;
    }
    FQueue.Close();
    ::PurgeComm(FSession->hCommFile, PURGE_TXABORT | PURGE_TXCLEAR);
}

bool TWriteThread::HandleWriteData(const std::vector<char>& bytes) {
    const HANDLE port = FSession->hCommFile;
    const std::uint64_t discards = FQueue.DiscardCount();
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (FQueue.DiscardCount() != discards) return true;  // an Abort dropped the rest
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
                const DWORD failure = ::GetLastError();
                // An Abort's purge ends the write; the thread goes on with the Abort's frames.
                if (failure == ERROR_OPERATION_ABORTED && FQueue.DiscardCount() != discards) return true;
                if (!PortClosedError(failure)) Hangup();
                return false;
            }
        }
        if (written == 0 && FQueue.DiscardCount() != discards) return true;  // purged by an Abort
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
