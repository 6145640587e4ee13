// TComm32 on Windows: opens "\\.\COMn" exclusively for overlapped I/O, applies the line
// settings through the device control block and time-outs, and runs the reader and writer
// threads at the highest priority and the one below it.
#include "Comm32.h"

#include "Comm32Dcb_win.h"
#include "Comm32Threads_win.h"
#include "platform/SerialDeviceName.h"
#include "platform/WideText_win.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

namespace lecterna {
namespace {

// An open port for exclusive overlapped use: nothing unless the object is a character
// device that holds a serial line's state (NUL and the console are character devices too).
HANDLE OpenCommDevice(const std::string& path) {
    if (path.empty()) return INVALID_HANDLE_VALUE;
    const HANDLE port = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return port;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(port) != FILE_TYPE_CHAR || !::GetCommState(port, &dcb)) {
        ::CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    return port;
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
        const HANDLE log = ::CreateFileW(WideFromUtf8(FCommsLogFileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        FLogFile = log == INVALID_HANDLE_VALUE ? nullptr : log;
    }
    const HANDLE port = OpenCommDevice(SerialDeviceName(FCommPort, FDataFolder));
    if (port == INVALID_HANDLE_VALUE) {
        CloseLogFile();
        return false;
    }
    auto session = std::make_shared<TCommSession>(port, FHWnd);
    if (!session->Valid() || !ApplyAll(*session)) {
        CloseLogFile();
        return false;  // the session's destructor closes the port
    }
    session->SinkSession = FHWnd->BeginSession();

    auto reader = std::make_shared<TReadThread>(session);
    auto writer = std::make_shared<TWriteThread>(session);
    bool readerStarted = false;
    try {
        if (!reader->Valid() || !writer->Valid()) throw std::runtime_error("no completion events");
        TCommThread::Start(reader, L"TReadThread", THREAD_PRIORITY_HIGHEST);
        readerStarted = true;
        TCommThread::Start(writer, L"TWriteThread", THREAD_PRIORITY_ABOVE_NORMAL);
    } catch (...) {
        session->SignalStop();
        if (readerStarted && !reader->WaitFor(kThreadStopTimeout)) reader->Abandon();
        FHWnd->EndSession();
        CloseLogFile();
        return false;
    }
    FRefusals = 0;
    FSession = std::move(session);
    ReadThread = std::move(reader);
    WriteThread = std::move(writer);
    return true;
}

void TComm32::StopComm() {
    EndDeviceWatch();
    if (!FSession) return;
    const HANDLE port = FSession->hCommFile;

    FSession->SignalStop();
    ::PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
    if (!ReadThread->WaitFor(kThreadStopTimeout)) ReadThread->Abandon();
    ::PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR);
    if (!WriteThread->WaitFor(kThreadStopTimeout)) WriteThread->Abandon();
    ReadThread.reset();
    WriteThread.reset();

    // Closed even under an abandoned thread: its pending I/O then ends with an error, and
    // it starts no more once the stop signal is set.
    FSession->ClosePort();
    FSession.reset();
    CloseLogFile();
    FHWnd->EndSession();
}

void TComm32::PurgeTheComms() {
    if (!FSession) return;
    ::PurgeComm(FSession->hCommFile, PURGE_RXABORT | PURGE_RXCLEAR);
}

// line: the escape code that raises it (SETRTS, SETDTR); the code after it drops it.
bool TComm32::TurnModemLine(int line, bool on) {
    return FSession && ::EscapeCommFunction(FSession->hCommFile, static_cast<DWORD>(on ? line : line + 1));
}

bool TComm32::TurnRtsOn() { return TurnModemLine(SETRTS, true); }
bool TComm32::TurnRtsOff() { return TurnModemLine(SETRTS, false); }
bool TComm32::TurnDtrOn() { return TurnModemLine(SETDTR, true); }
bool TComm32::TurnDtrOff() { return TurnModemLine(SETDTR, false); }

bool TComm32::ApplyReadTimeout(TCommSession& session) const {
    return SetCommReadInterval(session.hCommFile, FReadTimeout);
}

bool TComm32::ApplyBaudRate(TCommSession& session) const { return SetCommBaudRate(session.hCommFile, FBaudRate); }

bool TComm32::ApplyParity(TCommSession& session) const { return SetCommParity(session.hCommFile, FParity); }

bool TComm32::ApplyDataBits(TCommSession& session) const { return SetCommDataBits(session.hCommFile, FDataBits); }

bool TComm32::ApplyStopBits(TCommSession& session) const { return SetCommStopBits(session.hCommFile, FStopBits); }

bool TComm32::ApplyXonXoff(TCommSession& session) const { return SetCommXonXoff(session.hCommFile, FXonXoff); }

bool TComm32::ApplyNullStrip(TCommSession& session) const { return SetCommNullStrip(session.hCommFile, FNullStrip); }

bool TComm32::ApplyRtsControl(TCommSession& session) const { return SetCommRtsControl(session.hCommFile, FRtsControl); }

bool TComm32::ApplyDtrControl(TCommSession& session) const { return SetCommDtrControl(session.hCommFile, FDtrControl); }

void TComm32::CloseLogFile() {
    if (FLogFile) ::CloseHandle(static_cast<HANDLE>(FLogFile));
    FLogFile = nullptr;
}

}  // namespace lecterna
