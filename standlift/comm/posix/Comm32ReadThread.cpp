// TReadThread: waits on the port and the stop signal with poll() and no time-out while the
// line is idle; after the first byte of a chunk it waits at most ReadTimeout ms for the
// next, so a burst becomes one chunk of up to 1024 bytes. Line errors come from the driver's
// error counters (TIOCGICOUNT) where the device keeps them; a pseudo-terminal keeps none.
#include "Comm32Device.h"
#include "Comm32LineError.h"
#include "Comm32Private.h"

#include "platform/PollWait.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace lecterna {
namespace {

using Clock = std::chrono::steady_clock;

bool ReadLineErrorCounts(int fd, TLineErrorCounts& counts) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
    counts.Frame = static_cast<unsigned>(icount.frame);
    counts.Overrun = static_cast<unsigned>(icount.overrun);
    counts.Parity = static_cast<unsigned>(icount.parity);
    counts.Break = static_cast<unsigned>(icount.brk);
    counts.BufferOverrun = static_cast<unsigned>(icount.buf_overrun);
    return true;
}

}  // namespace

// The reading of one session, with its chunk's line error state.
struct TReadThread::TIo {
    explicit TIo(TReadThread& thread) : Thread(thread), FSession(thread.FSession.get()) {}
    void Execute();
    bool HandleReadData(std::vector<char>& chunk);
    void TakeLineErrors();

    TReadThread& Thread;
    TCommSession* const FSession;
    bool all_done = false;
    std::string rx_error_str;
    bool FCountsSupported = false;
    TLineErrorCounts FCounts;
    std::uint32_t FPurgeSeen = 0;
};

TReadThread::TReadThread(std::shared_ptr<TCommSession> session)
    : TCommThread(std::move(session)), FIo(std::make_unique<TIo>(*this)) {}

TReadThread::~TReadThread() = default;

bool TReadThread::Valid() const { return true; }

void TReadThread::Execute() { FIo->Execute(); }

void TReadThread::TIo::Execute() {
    const int fd = FSession->Io->hCommFile;
    FCountsSupported = ReadLineErrorCounts(fd, FCounts);
    FPurgeSeen = FSession->PurgeCount.load();

    std::vector<char> chunk;
    chunk.reserve(kChunkSize + 1);
    Clock::time_point deadline{};
    char buffer[kChunkSize];
    pollfd fds[2] = {{FSession->Io->hCloseEvent, POLLIN, 0}, {fd, POLLIN, 0}};

    while (!all_done) {
        timespec wait{};
        const timespec* waitFor = nullptr;  // idle line: wait without time-out
        if (!chunk.empty()) {
            const Clock::duration left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                HandleReadData(chunk);
                continue;
            }
            wait = ToTimespec(left);
            waitFor = &wait;
        }
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int ready = ::ppoll(fds, 2, waitFor, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            Thread.Hangup();
            break;
        }
        if (fds[0].revents != 0) {
            all_done = true;  // time to exit
            break;
        }
        if (ready == 0) {
            HandleReadData(chunk);  // the line stayed quiet for ReadTimeout
            continue;
        }
        const short events = fds[1].revents;
        if (events & POLLNVAL) break;  // the descriptor is gone: the port was closed under us
        const ssize_t count = ::read(fd, buffer, kChunkSize - chunk.size());
        if (count > 0) {
            if (FSession->PurgeCount.load() != FPurgeSeen) {
                FPurgeSeen = FSession->PurgeCount.load();
                chunk.clear();
            }
            const std::size_t before = chunk.size();
            if (FSession->NullStrip.load())
                std::copy_if(buffer, buffer + count, std::back_inserter(chunk), [](char c) { return c != '\0'; });
            else
                chunk.insert(chunk.end(), buffer, buffer + count);
            TakeLineErrors();
            if (chunk.size() >= kChunkSize)
                HandleReadData(chunk);
            else if (chunk.size() != before)
                deadline = Clock::now() + std::chrono::milliseconds(FSession->ReadTimeout.load());
            continue;
        }
        const bool hungUp = (events & (POLLHUP | POLLERR)) != 0;
        if (count < 0 && errno == EBADF) break;
        if (!hungUp && (count == 0 || errno == EAGAIN || errno == EINTR)) continue;
        // The device went away (pty master closed, USB adapter pulled): report it once
        // and end, rather than wake again and again on a line that will not recover.
        HandleReadData(chunk);
        Thread.Hangup();
        break;
    }
    ::tcflush(fd, TCIFLUSH);
}

bool TReadThread::TIo::HandleReadData(std::vector<char>& chunk) {
    if (chunk.empty()) return false;
    if (FSession->PurgeCount.load() != FPurgeSeen) {
        FPurgeSeen = FSession->PurgeCount.load();
        chunk.clear();
        return false;
    }
    TCommNotification data;
    data.Code = TCommNotificationCode::ReceiveData;
    data.Length = static_cast<std::uint16_t>(chunk.size());
    chunk.push_back('\0');
    data.Buffer = std::move(chunk);
    chunk = {};
    chunk.reserve(kChunkSize + 1);
    return FSession->Post(std::move(data));
}

void TReadThread::TIo::TakeLineErrors() {
    if (!FCountsSupported) return;
    TLineErrorCounts now;
    if (!ReadLineErrorCounts(FSession->Io->hCommFile, now)) return;
    const std::uint32_t flags = LineErrorFlags(FCounts, now);
    FCounts = now;
    if (flags == 0) return;
    rx_error_str = ComposeRxErrorText(flags);
    TCommNotification error;
    error.Code = TCommNotificationCode::ReceiveError;
    error.Length = static_cast<std::uint16_t>(rx_error_str.size());
    error.Buffer.assign(rx_error_str.begin(), rx_error_str.end());
    error.Buffer.push_back('\0');
    FSession->Post(std::move(error));
}

}  // namespace lecterna
