// TWriteThread: takes write requests from its own queue and puts them on the line. A write
// the line holds back (flow control, a full pseudo-terminal buffer) waits with poll() for
// room or for the stop signal, never with a time-out loop.
#include "Comm32Threads_posix.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

namespace lecterna {

TWriteThread::TWriteThread(std::shared_ptr<TCommSession> session) : TCommThread(std::move(session)) {
    FQueueEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TWriteThread::~TWriteThread() {
    if (FQueueEvent >= 0) ::close(FQueueEvent);
}

bool TWriteThread::Queue(std::vector<char> bytes, TWriteKind kind) {
    if (!FQueue.Push(std::move(bytes), kind)) return false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FQueueEvent, &one, sizeof one);
    return true;
}

void TWriteThread::Discard() {
    FQueue.Discard();
    // On a pseudo-terminal this also drops what the other side has not read yet.
    ::tcflush(FSession->hCommFile, TCOFLUSH);
}

void TWriteThread::Execute() {
    pollfd fds[2] = {{FSession->hCloseEvent, POLLIN, 0}, {FQueueEvent, POLLIN, 0}};
    for (;;) {
        std::optional<std::vector<char>> next = FQueue.Pop();
        if (!next) {
            fds[0].revents = 0;
            fds[1].revents = 0;
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                FSession->PostHangup();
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
    ::tcflush(FSession->hCommFile, TCOFLUSH);
}

bool TWriteThread::HandleWriteData(const std::vector<char>& bytes) {
    const int fd = FSession->hCommFile;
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
            if (!WaitWritable()) return false;
            continue;
        }
        if (errno != EBADF) FSession->PostHangup();  // EIO, ENODEV, ...: the device went away
        return false;
    }
    return true;
}

bool TWriteThread::WaitWritable() {
    pollfd fds[2] = {{FSession->hCloseEvent, POLLIN, 0}, {FSession->hCommFile, POLLOUT, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            FSession->PostHangup();
            return false;
        }
        if (fds[0].revents != 0) return false;
        const short events = fds[1].revents;
        if (events & POLLOUT) return true;
        if (events & POLLNVAL) return false;
        if (events & (POLLHUP | POLLERR)) {
            FSession->PostHangup();
            return false;
        }
    }
}

}  // namespace lecterna
