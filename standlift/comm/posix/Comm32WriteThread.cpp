// TWriteThread: takes write requests from its own queue and puts them on the line. A write
// the line holds back (flow control, a full pseudo-terminal buffer) waits with poll() for
// room or for the stop signal, never with a time-out loop.
#include "Comm32Device.h"
#include "Comm32Private.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

namespace lecterna {

// The writing of one session and the eventfd that wakes it for a queued request.
struct TWriteThread::TIo {
    explicit TIo(TWriteThread& thread)
        : Thread(thread),
          FSession(thread.FSession.get()),
          FQueue(thread.FQueue),
          FQueueEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TIo() {
        if (FQueueEvent >= 0) ::close(FQueueEvent);
    }
    TIo(const TIo&) = delete;
    TIo& operator=(const TIo&) = delete;

    void Execute();
    bool HandleWriteData(const std::vector<char>& bytes);
    // Waits for room on the line; false when the thread is to end. A discard ends the wait
    // too (true): a pseudo-terminal's flush makes room without waking anyone waiting for it.
    bool WaitWritable(std::uint64_t discards);

    TWriteThread& Thread;
    TCommSession* const FSession;
    TWriteQueue& FQueue;
    const int FQueueEvent;
};

TWriteThread::TWriteThread(std::shared_ptr<TCommSession> session)
    : TCommThread(std::move(session)), FIo(std::make_unique<TIo>(*this)) {}

TWriteThread::~TWriteThread() = default;

bool TWriteThread::Valid() const { return FIo->FQueueEvent >= 0; }

void TWriteThread::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FIo->FQueueEvent, &one, sizeof one);
}

void TWriteThread::Execute() { FIo->Execute(); }

void TWriteThread::TIo::Execute() {
    pollfd fds[2] = {{FSession->Io->hCloseEvent, POLLIN, 0}, {FQueueEvent, POLLIN, 0}};
    for (;;) {
        std::optional<std::vector<char>> next = FQueue.Pop();
        if (!next) {
            fds[0].revents = 0;
            fds[1].revents = 0;
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Thread.Hangup();
                break;
            }
            if (fds[0].revents != 0) break;
            std::uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t got = ::read(FQueueEvent, &wakes, sizeof wakes);
            continue;
        }
        if (FSession->StopSignalled()) break;
        if (!HandleWriteData(*next)) break;
    }
    FQueue.Close();
    FSession->FlushOutput();
}

bool TWriteThread::TIo::HandleWriteData(const std::vector<char>& bytes) {
    const int fd = FSession->Io->hCommFile;
    const std::uint64_t discards = FQueue.DiscardCount();
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (FQueue.DiscardCount() != discards) return true;  // an Abort dropped the rest
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || errno == EAGAIN) {
            if (!WaitWritable(discards)) return false;
            continue;
        }
        if (errno != EBADF) Thread.Hangup();  // EIO, ENODEV, ...: the device went away
        return false;
    }
    return true;
}

bool TWriteThread::TIo::WaitWritable(std::uint64_t discards) {
    pollfd fds[3] = {
        {FSession->Io->hCloseEvent, POLLIN, 0}, {FSession->Io->hCommFile, POLLOUT, 0}, {FQueueEvent, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            Thread.Hangup();
            return false;
        }
        if (fds[0].revents != 0) return false;
        if (fds[2].revents != 0) {
            // Taken here; the loop that waits for requests looks at the queue before it waits.
            std::uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t got = ::read(FQueueEvent, &wakes, sizeof wakes);
            if (FQueue.DiscardCount() != discards) return true;
        }
        const short events = fds[1].revents;
        if (events & POLLOUT) return true;
        if (events & POLLNVAL) return false;
        if (events & (POLLHUP | POLLERR)) {
            Thread.Hangup();
            return false;
        }
    }
}

}  // namespace lecterna
