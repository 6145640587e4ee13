// TComm32 on POSIX: opens the device the port name resolves to (raw, exclusive,
// non-blocking), applies the line settings, runs the reader and writer threads, and runs
// their notifications as events when the owner drains them.
#include "Comm32.h"

#include "Comm32DeviceWatch_posix.h"
#include "Comm32Termios_posix.h"
#include "Comm32Threads_posix.h"
#include "platform/SerialDeviceName.h"
#include "shell/CoreLog.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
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
int OpenCommDevice(const std::string& path, std::string& cause) {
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

TComm32::TComm32(std::string dataFolder) : FDataFolder(std::move(dataFolder)), FHWnd(std::make_shared<TCommSink>()) {}

TComm32::~TComm32() {
    StopComm();
    EndDeviceWatch();
    FHWnd->SetWake(nullptr);
}

bool TComm32::StartComm() {
    if (FSession) return false;
    EndDeviceWatch();
    if (!FCommsLogFileName.empty()) {
        // Created anew and kept open while the port is; nothing is written to it, so a
        // file that cannot be created does not keep the port from opening.
        FLogFile = ::open(FCommsLogFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    const std::string device = SerialDeviceName(FCommPort, FDataFolder);
    std::string cause;
    const int fd = OpenCommDevice(device, cause);
    if (fd < 0) {
        NoteOpenFailure(device, cause);
        CloseLogFile();
        return false;
    }
    auto session = std::make_shared<TCommSession>(fd, FHWnd);
    if (!session->Valid() || !SetCommRawMode(fd) || !ApplyAll(*session)) {
        NoteOpenFailure(device, std::string("the line settings were refused (") + std::strerror(errno) + ")");
        CloseLogFile();
        return false;  // the session's destructor closes the port
    }
    session->SinkSession = FHWnd->BeginSession();

    auto reader = std::make_shared<TReadThread>(session);
    auto writer = std::make_shared<TWriteThread>(session);
    bool readerStarted = false;
    try {
        if (!writer->Valid()) throw std::runtime_error("no queue signal");
        TCommThread::Start(reader, "TReadThread", -2);
        readerStarted = true;
        TCommThread::Start(writer, "TWriteThread", -1);
    } catch (...) {
        session->SignalStop();
        if (readerStarted && !reader->WaitFor(kThreadStopTimeout)) {
            reader->Abandon();
            session->ClosePort(true);
        }
        FHWnd->EndSession();
        CloseLogFile();
        NoteOpenFailure(device, "its threads did not start");
        return false;
    }
    FLastOpenFailure.clear();
    FRefusals = 0;
    FSession = std::move(session);
    ReadThread = std::move(reader);
    WriteThread = std::move(writer);
    return true;
}

void TComm32::NoteOpenFailure(const std::string& device, const std::string& cause) {
    // Once per cause: a device that keeps refusing (the watch tries again on each change)
    // must not fill the journal.
    std::string line =
        FCommPort + " (" + (device.empty() ? std::string("no device") : device) + ") does not open: " + cause;
    if (line == FLastOpenFailure) return;
    FLastOpenFailure = line;
    CoreLog(CoreLogArea::Serial, line);
}

void TComm32::StopComm() {
    EndDeviceWatch();
    if (!FSession) return;
    const int fd = FSession->hCommFile;
    bool abandoned = false;

    FSession->SignalStop();
    ::tcflush(fd, TCIFLUSH);
    if (!ReadThread->WaitFor(kThreadStopTimeout)) {
        ReadThread->Abandon();
        abandoned = true;
    }
    ::tcflush(fd, TCOFLUSH);
    if (!WriteThread->WaitFor(kThreadStopTimeout)) {
        WriteThread->Abandon();
        abandoned = true;
    }
    ReadThread.reset();
    WriteThread.reset();

    FSession->ClosePort(abandoned);
    FSession.reset();
    CloseLogFile();
    FHWnd->EndSession();
}

void TComm32::PurgeTheComms() {
    if (!FSession) return;
    FSession->PurgeCount.fetch_add(1);
    ::tcflush(FSession->hCommFile, TCIFLUSH);
}

bool TComm32::TurnModemLine(int line, bool on) { return FSession && SetCommModemLine(FSession->hCommFile, line, on); }

bool TComm32::TurnRtsOn() { return TurnModemLine(TIOCM_RTS, true); }
bool TComm32::TurnRtsOff() { return TurnModemLine(TIOCM_RTS, false); }
bool TComm32::TurnDtrOn() { return TurnModemLine(TIOCM_DTR, true); }
bool TComm32::TurnDtrOff() { return TurnModemLine(TIOCM_DTR, false); }

bool TComm32::ApplyReadTimeout(TCommSession& session) const {
    session.ReadTimeout.store(FReadTimeout);
    return true;
}

bool TComm32::ApplyBaudRate(TCommSession& session) const { return SetCommBaudRate(session.hCommFile, FBaudRate); }

bool TComm32::ApplyParity(TCommSession& session) const { return SetCommParity(session.hCommFile, FParity); }

bool TComm32::ApplyDataBits(TCommSession& session) const { return SetCommDataBits(session.hCommFile, FDataBits); }

bool TComm32::ApplyStopBits(TCommSession& session) const { return SetCommStopBits(session.hCommFile, FStopBits); }

bool TComm32::ApplyXonXoff(TCommSession& session) const { return SetCommXonXoff(session.hCommFile, FXonXoff); }

bool TComm32::ApplyNullStrip(TCommSession& session) const {
    session.NullStrip.store(FNullStrip);
    return true;
}

bool TComm32::ApplyRtsControl(TCommSession& session) const { return SetCommRtsControl(session.hCommFile, FRtsControl); }

bool TComm32::ApplyDtrControl(TCommSession& session) const { return SetCommDtrControl(session.hCommFile, FDtrControl); }

void TComm32::CloseLogFile() {
    if (FLogFile >= 0) ::close(FLogFile);
    FLogFile = -1;
}

}  // namespace lecterna
