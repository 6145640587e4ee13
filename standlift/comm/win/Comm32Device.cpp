// TComm32's device I/O on Windows: opens "\\.\COMn" exclusively for overlapped I/O, applies
// the line settings through the device control block and time-outs, and gives the session
// its stop signal, its purges and its close, and the threads their names and priorities.
#include "Comm32Device.h"

#include "Comm32.h"
#include "Comm32Dcb.h"
#include "Comm32Private.h"
#include "platform/WideText_win.h"

#include <windows.h>

#include <string>
#include <utility>

namespace lecterna {
namespace {

// The system's words for a Win32 error, without the line break it ends with.
std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    if (text) ::LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return (words.empty() ? std::string("error") : words) + " (" + std::to_string(error) + ")";
}

// The operator's reading of an open failure: the causes an administrator can act on named
// first, the system's own words after them, as on Linux.
std::string OpenFailureCause(DWORD error) {
    const std::string system = ErrorText(error);
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "busy (" + system + "); another program holds the port";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
        return "missing (" + system + ")";
    default:
        return system;
    }
}

}  // namespace

bool PortClosedError(DWORD error) { return error == ERROR_INVALID_HANDLE || error == ERROR_OPERATION_ABORTED; }

void TCommDeviceDelete::operator()(TCommDevice* device) const { delete device; }

// An open port for exclusive overlapped use: nothing unless the object is a character
// device that holds a serial line's state (NUL and the console are character devices too).
TCommDevicePtr OpenCommDevice(const std::string& path, std::string& cause) {
    if (path.empty()) {
        cause = "missing (the name leads to no device)";
        return nullptr;
    }
    const HANDLE port = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        cause = OpenFailureCause(::GetLastError());
        return nullptr;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(port) != FILE_TYPE_CHAR) {
        cause = "not a serial line (not a character device)";
    } else if (!::GetCommState(port, &dcb)) {
        cause = "not a serial line (" + ErrorText(::GetLastError()) + ")";
    } else if (const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        TCommDevicePtr device(new TCommDevice);
        device->hCommFile = port;
        device->hCloseEvent = stop;
        return device;
    } else {
        cause = "no stop signal for its threads (" + ErrorText(::GetLastError()) + ")";
    }
    ::CloseHandle(port);
    return nullptr;
}

bool PrepareCommDevice(TCommDevice& /*device*/, std::string& /*cause*/) { return true; }

std::string LastCommErrorText() { return ErrorText(::GetLastError()); }

std::shared_ptr<void> OpenCommLogFile(const std::string& path) {
    const HANDLE log = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return nullptr;
    return std::shared_ptr<void>(log, [](void* handle) { ::CloseHandle(static_cast<HANDLE>(handle)); });
}

TCommSession::~TCommSession() {
    ClosePort(false);
    if (Io->hCloseEvent) ::CloseHandle(Io->hCloseEvent);
}

bool TCommSession::Valid() const { return Io->hCloseEvent != nullptr; }

void TCommSession::SignalStop() { ::SetEvent(Io->hCloseEvent); }

bool TCommSession::StopSignalled() const { return ::WaitForSingleObject(Io->hCloseEvent, 0) == WAIT_OBJECT_0; }

// Closed even under an abandoned thread: its pending I/O then ends with an error, and it
// starts no more once the stop signal is set.
void TCommSession::ClosePort(bool /*threadsMayRemain*/) {
    if (Io->hCommFile == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(Io->hCommFile);
    Io->hCommFile = INVALID_HANDLE_VALUE;
}

void TCommSession::FlushInput() { ::PurgeComm(Io->hCommFile, PURGE_RXABORT | PURGE_RXCLEAR); }

void TCommSession::FlushOutput() { ::PurgeComm(Io->hCommFile, PURGE_TXABORT | PURGE_TXCLEAR); }

// Named from inside (EnterCommThread): the description takes the thread's own handle.
void NameCommThread(std::thread& /*thread*/, const char* /*name*/) {}

void EnterCommThread(const char* name, TCommThreadRank rank) {
    // SetThreadDescription is Windows 10 and later: looked up, not linked.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        const auto setDescription =
            reinterpret_cast<SetDescription>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
        if (setDescription) setDescription(::GetCurrentThread(), WideFromUtf8(name).c_str());
    }
    ::SetThreadPriority(::GetCurrentThread(),
                        rank == TCommThreadRank::Reader ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_ABOVE_NORMAL);
}

// line: the escape code that raises it (SETRTS, SETDTR); the code after it drops it.
bool TComm32::TurnModemLine(bool rts, bool on) {
    const DWORD line = rts ? SETRTS : SETDTR;
    return FSession && ::EscapeCommFunction(FSession->Io->hCommFile, on ? line : line + 1);
}

bool TComm32::ApplyReadTimeout(TCommSession& session) const {
    return SetCommReadInterval(session.Io->hCommFile, FReadTimeout);
}

bool TComm32::ApplyBaudRate(TCommSession& session) const { return SetCommBaudRate(session.Io->hCommFile, FBaudRate); }

bool TComm32::ApplyParity(TCommSession& session) const { return SetCommParity(session.Io->hCommFile, FParity); }

bool TComm32::ApplyDataBits(TCommSession& session) const { return SetCommDataBits(session.Io->hCommFile, FDataBits); }

bool TComm32::ApplyStopBits(TCommSession& session) const { return SetCommStopBits(session.Io->hCommFile, FStopBits); }

bool TComm32::ApplyXonXoff(TCommSession& session) const { return SetCommXonXoff(session.Io->hCommFile, FXonXoff); }

bool TComm32::ApplyNullStrip(TCommSession& session) const {
    return SetCommNullStrip(session.Io->hCommFile, FNullStrip);
}

bool TComm32::ApplyRtsControl(TCommSession& session) const {
    return SetCommRtsControl(session.Io->hCommFile, FRtsControl);
}

bool TComm32::ApplyDtrControl(TCommSession& session) const {
    return SetCommDtrControl(session.Io->hCommFile, FDtrControl);
}

}  // namespace lecterna
