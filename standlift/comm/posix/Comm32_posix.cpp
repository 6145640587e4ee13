// TComm32 on POSIX: opens the device the port name resolves to (raw, exclusive,
// non-blocking), applies the line settings, runs the reader and writer threads, and runs
// their notifications as events when the owner drains them.
#include "Comm32.h"

#include "Comm32DeviceWatch_posix.h"
#include "Comm32Termios_posix.h"
#include "Comm32Threads_posix.h"
#include "platform/SerialDeviceName.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace lecterna {
namespace {

// Opens a serial device for the component's exclusive use: -1 unless it is a character
// device that takes termios settings and nobody else holds it. TIOCEXCL makes the kernel
// refuse further opens (EBUSY), except to privileged processes; the flock keeps out a second
// component even then.
int OpenCommDevice(const std::string& path) {
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    termios settings{};
    const bool usable = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ::tcgetattr(fd, &settings) == 0 &&
                        ::ioctl(fd, TIOCEXCL) == 0;
    if (!usable || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (usable) ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return -1;
    }
    return fd;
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
    const int fd = OpenCommDevice(SerialDeviceName(FCommPort, FDataFolder));
    if (fd < 0) {
        CloseLogFile();
        return false;
    }
    auto session = std::make_shared<TCommSession>(fd, FHWnd);
    if (!session->Valid() || !SetCommRawMode(fd) || !ApplyAll(*session)) {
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
        return false;
    }
    FSession = std::move(session);
    ReadThread = std::move(reader);
    WriteThread = std::move(writer);
    return true;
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

void TComm32::AwaitDevice(bool checkNow) {
    if (FSession) return;
    EndDeviceWatch();
    auto watch = std::make_unique<TDeviceWatch>(FCommPort, FDataFolder, FHWnd, FHWnd->BeginSession(), checkNow);
    if (watch->Valid()) FDeviceWatch = std::move(watch);
}

void TComm32::ForgetDeviceWatch() { FDeviceWatch.reset(); }

void TComm32::EndDeviceWatch() {
    if (!FDeviceWatch) return;
    FDeviceWatch.reset();
    if (!FSession) FHWnd->EndSession();
}

bool TComm32::WriteCommData(const char* pDataToWrite, std::uint16_t dwSizeofDataToWrite) {
    if (!WriteThread) return false;
    if (dwSizeofDataToWrite == 0) return true;
    if (pDataToWrite == nullptr) return false;
    WriteThread->Queue(std::vector<char>(pDataToWrite, pDataToWrite + dwSizeofDataToWrite));
    return true;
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
