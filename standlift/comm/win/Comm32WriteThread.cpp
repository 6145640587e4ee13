// TWriteThread on Windows: takes write requests from its own queue and puts them on the
// line with overlapped writes. A write the line holds back (flow control) waits for its
// completion or for the stop signal, never with a time-out loop.
#include "Comm32Device.h"
#include "Comm32Private.h"

#include <optional>

namespace lecterna {

// The writing of one session: the auto-reset event a queued request sets, and the
// overlapped write with its completion event.
struct TWriteThread::TIo {
    explicit TIo(TWriteThread& thread) : Thread(thread), FSession(thread.FSession.get()), FQueue(thread.FQueue) {
        FQueueEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        FWriteDone.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~TIo() {
        if (FQueueEvent) ::CloseHandle(FQueueEvent);
        if (FWriteDone.hEvent) ::CloseHandle(FWriteDone.hEvent);
    }
    TIo(const TIo&) = delete;
    TIo& operator=(const TIo&) = delete;

    void Execute();
    bool HandleWriteData(const std::vector<char>& bytes);
    void Hangup() { Thread.Hangup(); }

    TWriteThread& Thread;
    TCommSession* const FSession;
    TWriteQueue& FQueue;
    HANDLE FQueueEvent = nullptr;  // auto reset: set once per queued request
    OVERLAPPED FWriteDone{};
};

TWriteThread::TWriteThread(std::shared_ptr<TCommSession> session)
    : TCommThread(std::move(session)), FIo(std::make_unique<TIo>(*this)) {}

TWriteThread::~TWriteThread() = default;

bool TWriteThread::Valid() const { return FIo->FQueueEvent != nullptr && FIo->FWriteDone.hEvent != nullptr; }

void TWriteThread::Wake() { ::SetEvent(FIo->FQueueEvent); }

void TWriteThread::Execute() { FIo->Execute(); }

void TWriteThread::TIo::Execute() {
    const HANDLE waits[2] = {FSession->Io->hCloseEvent, FQueueEvent};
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
    ::PurgeComm(FSession->Io->hCommFile, PURGE_TXABORT | PURGE_TXCLEAR);
}

bool TWriteThread::TIo::HandleWriteData(const std::vector<char>& bytes) {
    const HANDLE port = FSession->Io->hCommFile;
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
            const HANDLE waits[2] = {FSession->Io->hCloseEvent, FWriteDone.hEvent};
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
