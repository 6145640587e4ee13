// Pseudo-terminal pair, raw line I/O with bounded waits, and the TComm32 event recorder.
#include "CommTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace lecterna::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Adds one so that truncation never wakes poll() early: 2.7 ms left casts to 2 and becomes 3. A
// deadline already past gives 0, so poll() returns at once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

// openpty() failing throws. The slave is made raw so that bytes pass unchanged, with no echo or
// line editing. The master is made non-blocking so that the test's reads of it return at once.
PtyPair::PtyPair() {
    char name[128] = {};
    if (::openpty(&Master, &Slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    SlavePath = name;
    termios raw{};
    ::tcgetattr(Slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(Slave, TCSANOW, &raw);
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
}

// CloseMaster leaves Master at -1, so a master already closed by the test is not closed a second
// time here.
PtyPair::~PtyPair() {
    CloseMaster();
    if (Slave >= 0) ::close(Slave);
}

void PtyPair::CloseMaster() {
    if (Master >= 0) ::close(Master);
    Master = -1;
}

// With VMIN and VTIME at 0, as well as O_NONBLOCK, read() returns whatever is waiting, even
// nothing, rather than waiting for a byte.
int OpenRawLine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// A short write only moves `done` forward. EAGAIN, EINTR or a zero count waits for POLLOUT until
// the deadline. Any other error, or a poll() error, gives false, and so does a deadline that has
// passed.
bool WriteAll(int fd, std::string_view data, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(fd, data.data() + done, data.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd room{fd, POLLOUT, 0};
        if (Clock::now() >= deadline || ::poll(&room, 1, MillisecondsLeft(deadline)) < 0) return false;
    }
    return true;
}

// Each read asks for at most the bytes still missing, so it never takes more than `size`. End of
// file and EAGAIN both wait in poll() until the deadline. A partial result is returned when time
// runs out.
std::string ReadBytes(int fd, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string out;
    char buffer[4096];
    while (out.size() < size) {
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, size - out.size()));
        if (count > 0) {
            out.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) break;
        if (Clock::now() >= deadline) break;
        pollfd input{fd, POLLIN, 0};
        ::poll(&input, 1, MillisecondsLeft(deadline));
    }
    return out;
}

// Replaces the comm's handlers. Each chunk gets its arrival time at the same index in ChunkTimes.
CommRecorder::CommRecorder(TComm32& comm) : Comm(comm) {
    Comm.OnReceiveData = [this](const char* buffer, std::uint16_t length) {
        Chunks.emplace_back(buffer, length);
        ChunkTimes.push_back(Clock::now());
    };
    Comm.OnReceiveError = [this](const char* buffer, std::uint16_t length) { Errors.emplace_back(buffer, length); };
    Comm.OnRequestHangup = [this](TComm32&) { ++Hangups; };
}

// Draining comes before each check, so events already queued count at once. After the last wait
// there is still one drain and check before giving up.
bool CommRecorder::Wait(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Comm.DrainNotifications();
        if (condition()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        Comm.WaitNotifications(left);
    }
}

std::string CommRecorder::Received() const {
    std::string all;
    for (const std::string& chunk : Chunks) all += chunk;
    return all;
}

std::size_t CommRecorder::ReceivedSize() const {
    std::size_t size = 0;
    for (const std::string& chunk : Chunks) size += chunk.size();
    return size;
}

namespace {

// Calls visit(task folder) for each thread of this process named name.
template <typename Visit>
int ForThreadsNamed(const std::string& name, Visit visit) {
    // Returns -1 when the task folder cannot be opened, otherwise the number of matches. Each comm
    // file holds one thread's name, and getline drops its newline.
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(folder + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++count;
            visit(folder);
        }
    }
    ::closedir(tasks);
    return count;
}

}  // namespace

int ThreadsNamed(const std::string& name) {
    return ForThreadsNamed(name, [](const std::string&) {});
}

// The first field of a task's syscall file is the number of the call the thread is blocked in.
// SYS_poll is guarded because some architectures have only ppoll. Any matching thread that is
// waiting is enough.
bool ThreadWaitsInPoll(const std::string& name) {
    bool polling = false;
    ForThreadsNamed(name, [&](const std::string& folder) {
        long number = -1;
        std::ifstream(folder + "/syscall") >> number;
#ifdef SYS_poll
        polling = polling || number == SYS_poll;
#endif
        polling = polling || number == SYS_ppoll;
    });
    return polling;
}

}  // namespace lecterna::testing
