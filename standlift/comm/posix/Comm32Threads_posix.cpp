// The session shared by TComm32 and its threads, and the thread base class with its
// bounded stop and thread naming and priority.
#include "Comm32Threads_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lecterna {

TCommSession::TCommSession(int commFile, std::shared_ptr<TCommSink> sink)
    : hCommFile(commFile), hComm32Window(std::move(sink)) {
    hCloseEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TCommSession::~TCommSession() {
    ClosePort(false);
    if (hCloseEvent >= 0) ::close(hCloseEvent);
}

void TCommSession::SignalStop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(hCloseEvent, &one, sizeof one);
}

bool TCommSession::StopSignalled() const {
    pollfd stop{hCloseEvent, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN);
}

void TCommSession::ClosePort(bool threadsMayRemain) {
    if (hCommFile < 0) return;
    // Exclusive mode outlives our descriptor on a pseudo-terminal whose master stays open;
    // drop it so the port can be opened again.
    ::ioctl(hCommFile, TIOCNXCL);
    if (threadsMayRemain) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup3(null, hCommFile, O_CLOEXEC);
            ::close(null);
            return;  // the number stays ours; the last holder's destructor closes it
        }
    }
    ::close(hCommFile);
    hCommFile = -1;
}

bool TCommSession::Post(TCommNotification notification) const {
    return hComm32Window->Post(SinkSession, std::move(notification));
}

void TCommSession::PostHangup() const {
    TCommNotification hangup;
    hangup.Code = TCommNotificationCode::RequestHangup;
    Post(std::move(hangup));
}

TCommThread::TCommThread(std::shared_ptr<TCommSession> session) : FSession(std::move(session)) {}

TCommThread::~TCommThread() {
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

void TCommThread::Start(const std::shared_ptr<TCommThread>& thread, const char* name, int niceDelta) {
    // The running thread holds its own reference, so an abandoned thread keeps its state.
    thread->FThread = std::thread([thread, niceDelta] { thread->Run(niceDelta); });
    ::pthread_setname_np(thread->FThread.native_handle(), name);
}

void TCommThread::Run(int niceDelta) {
    // Per-thread niceness is the Linux analogue of a thread priority within the process.
    // Raising it needs CAP_SYS_NICE or RLIMIT_NICE; without them the call fails and the
    // thread keeps the process's priority.
    const pid_t tid = ::gettid();
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + niceDelta);
    try {
        Execute();
    } catch (...) {
        // Out of memory or a failed system resource: end as after a port failure.
        FSession->PostHangup();
    }
    {
        std::lock_guard guard(FLock);
        FFinished = true;
    }
    FEnded.notify_all();
}

bool TCommThread::WaitFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock guard(FLock);
        if (!FEnded.wait_for(guard, timeout, [this] { return FFinished; })) return false;
    }
    if (FThread.joinable()) FThread.join();
    return true;
}

void TCommThread::Abandon() {
    if (FThread.joinable()) FThread.detach();
}

}  // namespace lecterna
