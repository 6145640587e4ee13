// TComm32's device I/O on POSIX: opens the device the port name resolves to (raw,
// exclusive, non-blocking), applies the line settings through termios, and gives the session
// its stop signal, its flushes and its close, and the threads their names and priority.
#include "Comm32Device.h"

#include "Comm32.h"
#include "Comm32Private.h"
#include "Comm32Termios.h"
#include "platform/SerialDeviceName.h"
#include "platform/SerialDeviceName_posix.h"
#include "shell/CoreLog.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lecterna {
namespace {

// The operator's reading of an open failure: the three causes an administrator can act on
// named first, the system's own words after them.
std::string OpenFailureCause(int error) {
    const std::string system = std::strerror(error);
    switch (error) {
    case EACCES:
    case EPERM:
        return "permission denied (" + system + "); the operator needs read and write access, e.g. the dialout group";
    case EBUSY:
    case EWOULDBLOCK:
        return "busy (" + system + "); another program holds the port";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "missing (" + system + ")";
    default:
        return system;
    }
}

// Asks the driver to hand over received bytes at once (on FTDI adapters this sets the
// latency timer to 1 ms). Many drivers refuse, pseudo-terminals among them; the port
// works all the same, so a refusal is only a debug note.
void RequestLowLatency(int fd, const std::string& path) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        CoreLog(CoreLogArea::Serial, path + ": no low-latency setting (" + std::strerror(errno) + ")",
                CoreLogLevel::Debug);
        return;
    }
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &serial) != 0)
        CoreLog(CoreLogArea::Serial, path + ": the driver refused low latency (" + std::strerror(errno) + ")",
                CoreLogLevel::Debug);
}

// Opens a serial device for the component's exclusive use: -1 unless it is a terminal
// device (known as one before it is opened: opening some devices acts on them) that takes
// termios settings and nobody else holds it, with the reason in `cause`.
// TIOCEXCL makes the kernel refuse further opens (EBUSY), except to privileged processes;
// the flock keeps out a second component even then.
int OpenTerminal(const std::string& path, std::string& cause) {
    if (path.empty()) {
        cause = "missing (the name leads to no device)";
        return -1;
    }
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        cause = OpenFailureCause(errno);
        return -1;
    }
    if (!IsTerminalDevice(path)) {
        cause = "not a serial line (not a terminal device)";
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        cause = OpenFailureCause(errno);
        return -1;
    }
    struct stat info {};
    termios settings{};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        cause = "not a character device";
    } else if (::tcgetattr(fd, &settings) != 0) {
        cause = std::string("not a serial line (") + std::strerror(errno) + ")";
    } else if (::ioctl(fd, TIOCEXCL) != 0) {
        cause = std::string("cannot take it for exclusive use (") + std::strerror(errno) + ")";
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        cause = OpenFailureCause(errno);
        ::ioctl(fd, TIOCNXCL);
    } else {
        RequestLowLatency(fd, path);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

void TCommDeviceDelete::operator()(TCommDevice* device) const { delete device; }

TCommDevicePtr OpenCommDevice(const std::string& path, std::string& cause) {
    const int fd = OpenTerminal(path, cause);
    if (fd < 0) return nullptr;
    TCommDevicePtr device(new TCommDevice);
    device->hCommFile = fd;
    device->hCloseEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (device->hCloseEvent < 0) {
        cause = std::string("no stop signal for its threads (") + std::strerror(errno) + ")";
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    }
    return device;
}

bool PrepareCommDevice(TCommDevice& device, std::string& /*cause*/) { return SetCommRawMode(device.hCommFile); }

std::string LastCommErrorText() { return std::strerror(errno); }

std::shared_ptr<void> OpenCommLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
}

TCommSession::~TCommSession() {
    ClosePort(false);
    if (Io->hCloseEvent >= 0) ::close(Io->hCloseEvent);
}

bool TCommSession::Valid() const { return Io->hCloseEvent >= 0; }

void TCommSession::SignalStop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(Io->hCloseEvent, &one, sizeof one);
}

bool TCommSession::StopSignalled() const {
    pollfd stop{Io->hCloseEvent, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN);
}

void TCommSession::ClosePort(bool threadsMayRemain) {
    int& fd = Io->hCommFile;
    if (fd < 0) return;
    // Exclusive mode outlives our descriptor on a pseudo-terminal whose master stays open;
    // drop it so the port can be opened again.
    ::ioctl(fd, TIOCNXCL);
    if (threadsMayRemain) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup3(null, fd, O_CLOEXEC);
            ::close(null);
            return;  // the number stays ours; the last holder's destructor closes it
        }
    }
    ::close(fd);
    fd = -1;
}

void TCommSession::FlushInput() { ::tcflush(Io->hCommFile, TCIFLUSH); }

void TCommSession::FlushOutput() { ::tcflush(Io->hCommFile, TCOFLUSH); }

void NameCommThread(std::thread& thread, const char* name) { ::pthread_setname_np(thread.native_handle(), name); }

void EnterCommThread(const char* /*name*/, TCommThreadRank rank) {
    // Per-thread niceness is the Linux analogue of a thread priority within the process.
    // Raising it needs CAP_SYS_NICE or RLIMIT_NICE; without them the call fails and the
    // thread keeps the process's priority.
    const int niceDelta = rank == TCommThreadRank::Reader ? -2 : -1;
    const pid_t tid = ::gettid();
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + niceDelta);
}

bool TComm32::TurnModemLine(bool rts, bool on) {
    return FSession && SetCommModemLine(FSession->Io->hCommFile, rts ? TIOCM_RTS : TIOCM_DTR, on);
}

bool TComm32::ApplyReadTimeout(TCommSession& session) const {
    session.ReadTimeout.store(FReadTimeout);
    return true;
}

bool TComm32::ApplyBaudRate(TCommSession& session) const { return SetCommBaudRate(session.Io->hCommFile, FBaudRate); }

bool TComm32::ApplyParity(TCommSession& session) const { return SetCommParity(session.Io->hCommFile, FParity); }

bool TComm32::ApplyDataBits(TCommSession& session) const { return SetCommDataBits(session.Io->hCommFile, FDataBits); }

bool TComm32::ApplyStopBits(TCommSession& session) const { return SetCommStopBits(session.Io->hCommFile, FStopBits); }

bool TComm32::ApplyXonXoff(TCommSession& session) const { return SetCommXonXoff(session.Io->hCommFile, FXonXoff); }

bool TComm32::ApplyNullStrip(TCommSession& session) const {
    session.NullStrip.store(FNullStrip);
    return true;
}

bool TComm32::ApplyRtsControl(TCommSession& session) const {
    return SetCommRtsControl(session.Io->hCommFile, FRtsControl);
}

bool TComm32::ApplyDtrControl(TCommSession& session) const {
    return SetCommDtrControl(session.Io->hCommFile, FDtrControl);
}

}  // namespace lecterna
