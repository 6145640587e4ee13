// Conversations with a DDE server through the DDEML.
#include "DdemlClient.h"

#include <vector>

#include "platform/EnvironmentVariable_win.h"
#include "platform/ProgramFile_win.h"
#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

namespace lecterna {

namespace {

// Logs at the default level; the ordinary link messages below pass CoreLogLevel::Debug explicitly.
void LogLink(const std::string& line) { CoreLog(CoreLogArea::Link, line); }

// Connected, not ended by the server, and the server's window still there.
bool Alive(HCONV conv) {
    // cb must be set before the query; QID_SYNC asks about the conversation itself rather than an
    // asynchronous transaction.
    CONVINFO info{};
    info.cb = sizeof info;
    if (conv == nullptr || ::DdeQueryConvInfo(conv, QID_SYNC, &info) == 0) return false;
    // All three must hold, so a partner window that no longer exists counts as dead even while the
    // status bits still say connected.
    return (info.wStatus & ST_CONNECTED) != 0 && (info.wStatus & ST_TERMINATED) == 0 && ::IsWindow(info.hwndPartner);
}

// Accepts "C:\x", "c:/x" and share paths beginning with two separators; "C:tools" fails because
// its third character is no separator, and "bin" or an empty entry is relative.
bool IsAbsoluteFolder(std::wstring_view folder) {
    const bool drive = folder.size() >= 3 &&
                       ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
                       folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share =
        folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && (folder[1] == L'\\' || folder[1] == L'/');
    return drive || share;
}

// Empty when the path has no separator, and IsAbsoluteFolder then rejects that entry.
std::wstring ModuleFolder() {
    const std::wstring path = RunningProgramFile();
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// These calls return 0 on failure and the size they need when the buffer is too small, so both
// cases give an empty folder.
std::wstring SystemFolder(UINT(WINAPI* get)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH];
    const UINT length = get(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// The order is the search order: the program's folder, the system folder, the Windows folder, then
// PATH entries as they stand.
std::vector<std::wstring> SearchFolders() {
    std::vector<std::wstring> folders{ModuleFolder(), SystemFolder(&::GetSystemDirectoryW),
                                      SystemFolder(&::GetWindowsDirectoryW)};
    const std::wstring path = EnvironmentVariable(L"PATH");
    std::size_t start = 0;
    // The `<=` keeps a last empty entry: "a;;b" gives "a", "" and "b", "a;" gives "a" and "", and
    // an empty PATH gives one "", which are all skipped later as relative.
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        // A quoted entry loses its quotes; a single `"` is kept as it is.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

}  // namespace

// Both timers run on FWatch, and its callback tells them apart by id: 1 checks the open
// conversation, 2 looks for a started server.
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT_PTR kServiceTimer = 2;

// A client-only instance that skips registration notices, so its callback sees only its own
// conversations; FWatch ignores every message but WM_TIMER.
DdemlClient::DdemlClient()
    : FInstance(*this, APPCMD_CLIENTONLY | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS),
      FWatch([this](UINT message, WPARAM id) {
          if (message != WM_TIMER) return;
          if (id == kServiceTimer) {
              ProbeService();
          } else if (FConv != nullptr && !ConversationAlive()) {
              ConversationEnded("the server ended it");
          }
      }) {}

DdemlClient::~DdemlClient() {
    // The handler is cleared first so that closing during destruction calls no outside code; the
    // instance ends last, after the conversation that uses it.
    OnConversationClosed = nullptr;
    CancelServiceWatch();
    CloseConversation();
    FInstance.End();
}

void DdemlClient::CloseConversation() {
    // Cleared first: a disconnect of our own making raises no close event.
    const HCONV conv = FConv;
    FConv = nullptr;
    // Pending pokes are forgotten; their completions then no longer match FConv and are dropped in
    // DdeCallback.
    FPokesInFlight = 0;
    FWatch.StopTimer(kWatchTimer);
    // Only a conversation still alive gets a disconnect.
    if (conv == nullptr) return;
    if (Alive(conv)) {
        ::DdeDisconnect(conv);
    } else {
        // A conversation that ended without its terminate being handled may stay in the
        // DDEML's list and block a new one with the same names: a fresh instance has none.
        FInstance.Restart();
    }
}

bool DdemlClient::OpenConversation(const std::string& service, const std::string& topic) {
    CloseConversation();
    // Kept even when the connect fails, because the log lines name it.
    FService = service;
    if (!FInstance.Valid()) return false;
    // The names become string handles of this instance for the connect.
    const DdeString serviceName(FInstance.Id(), service);
    const DdeString topicName(FInstance.Id(), topic);
    FConv = ::DdeConnect(FInstance.Id(), serviceName.Get(), topicName.Get(), nullptr);
    if (FConv == nullptr) {
        CoreLog(CoreLogArea::Link,
                "no conversation with " + service + " on \"" + topic +
                    "\": " + DdeErrorName(::DdeGetLastError(FInstance.Id())),
                CoreLogLevel::Debug);
        return false;
    }
    // Only a successful connect starts the liveness check every kWatchMs.
    FWatch.StartTimer(kWatchTimer, kWatchMs);
    return true;
}

std::wstring DdemlClient::FindServerProgram(const std::string& program) {
    const std::wstring name = WideFromUtf8(program);
    if (name.empty()) return {};
    // A name with a folder in it is taken as it stands, when the folder is absolute.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        if (!IsAbsoluteFolder(name)) return {};
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? name
                                                                                                     : std::wstring();
    }
    // The first folder that yields a file wins; relative entries are skipped, so the current
    // folder is never searched.
    for (const std::wstring& folder : SearchFolders()) {
        if (!IsAbsoluteFolder(folder)) continue;
        wchar_t found[MAX_PATH];
        // With a single folder as the search path, ".exe" is added only when the name has no
        // extension; a result of MAX_PATH or more is the size needed, so that entry is skipped.
        const DWORD length = ::SearchPathW(folder.c_str(), name.c_str(), L".exe", MAX_PATH, found, nullptr);
        if (length == 0 || length >= MAX_PATH) continue;
        // A folder that happens to carry the program's name is not taken.
        const DWORD attributes = ::GetFileAttributesW(found);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return std::wstring(found, length);
    }
    return {};
}

bool DdemlClient::StartServerProgram(const std::string& program, const std::string& argument) {
    const std::wstring file = FindServerProgram(program);
    if (file.empty()) {
        CoreLog(CoreLogArea::Link,
                program + " is not in the program's folder, the system folders or on PATH: not started",
                CoreLogLevel::Debug);
        return false;
    }
    // The command line is the name, a blank and the argument, as the server expects it.
    std::wstring commandLine = WideFromUtf8(program) + L" " + WideFromUtf8(argument);
    // The server starts minimized and does not take the focus from this window.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION process{};
    // The found file is passed as the application name, so the command line's first word is not
    // used to find it; the command line is passed as mutable data.
    if (!::CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        LogLink("cannot start " + Utf8FromWide(file) + ": Windows error " + std::to_string(::GetLastError()));
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

void DdemlClient::WatchForService(const std::string& service, const std::string& topic,
                                  std::function<void(bool appeared)> ended) {
    CancelServiceWatch();
    FServiceWatchEnded = std::move(ended);
    FWatchService = service;
    FWatchTopic = topic;
    // A 64-bit tick count, so the deadline does not wrap around.
    FWatchDeadline = ::GetTickCount64() + kServiceLimitMs;
    // The first look comes from the event loop too: `ended` is never called from in here.
    FWatch.StartTimer(kServiceTimer, kServiceProbeMs);
}

void DdemlClient::CancelServiceWatch() {
    // An empty FServiceWatchEnded is what makes a tick that is already queued stop the timer in
    // ProbeService.
    FServiceWatchEnded = nullptr;
    FWatch.StopTimer(kServiceTimer);
}

void DdemlClient::ProbeService() {
    if (!FServiceWatchEnded) {
        FWatch.StopTimer(kServiceTimer);
        return;
    }
    bool appeared = false;
    if (FInstance.Valid()) {
        const DdeString serviceName(FInstance.Id(), FWatchService);
        const DdeString topicName(FInstance.Id(), FWatchTopic);
        // Each tick tries a real connect and drops it at once; success means the topic is served,
        // not merely that the program runs.
        const HCONV probe = ::DdeConnect(FInstance.Id(), serviceName.Get(), topicName.Get(), nullptr);
        if (probe != nullptr) {
            ::DdeDisconnect(probe);
            appeared = true;
        }
    }
    // Waits for the next tick until the deadline passes; an invalid instance ends the watch at
    // once with false.
    if (!appeared && ::GetTickCount64() < FWatchDeadline && FInstance.Valid()) return;
    if (!appeared)
        CoreLog(CoreLogArea::Link,
                FWatchService + " did not appear within " + std::to_string(kServiceLimitMs) + " ms of its start",
                CoreLogLevel::Debug);
    // Moved out and cancelled before the call, so `ended` may start a new watch that is not
    // cleared afterwards.
    std::function<void(bool)> ended = std::move(FServiceWatchEnded);
    CancelServiceWatch();
    ended(appeared);
}

bool DdemlClient::StartAdvise(const std::string& item) {
    if (FConv == nullptr) return false;
    const DdeString itemName(FInstance.Id(), item);
    DWORD result = 0;
    // Synchronous and bounded by kAdviseLimitMs; a non-null result means the server accepted the
    // hot link.
    const HDDEDATA done =
        ::DdeClientTransaction(nullptr, 0, FConv, itemName.Get(), CF_TEXT, XTYP_ADVSTART, kAdviseLimitMs, &result);
    if (done == nullptr) {
        CoreLog(CoreLogArea::Link,
                "hot link on " + item + " refused: " + DdeErrorName(::DdeGetLastError(FInstance.Id())),
                CoreLogLevel::Debug);
        return false;
    }
    return true;
}

void DdemlClient::PokeAsync(const std::string& item, const std::string& data) {
    if (FConv == nullptr) return;
    const DdeString itemName(FInstance.Id(), item);
    DWORD transaction = 0;
    // DDEML copies the bytes into its own data handle before this returns.
    const HDDEDATA sent = ::DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(data.data())),
                                                 static_cast<DWORD>(data.size()), FConv, itemName.Get(), CF_TEXT,
                                                 XTYP_POKE, TIMEOUT_ASYNC, &transaction);
    if (sent != nullptr) {
        ++FPokesInFlight;
        return;
    }
    // A failed send closes the conversation only when it is also no longer alive.
    LogLink("poke not sent: " + DdeErrorName(::DdeGetLastError(FInstance.Id())));
    // A server that died without ending the conversation leaves it dead, not closed.
    if (!ConversationAlive()) ConversationEnded("the server is gone");
}

bool DdemlClient::ConversationAlive() const { return Alive(FConv); }

void DdemlClient::ConversationEnded(const char* why) {
    if (FConv == nullptr) return;
    CoreLog(CoreLogArea::Link, "conversation with " + FService + " ended: " + why, CoreLogLevel::Debug);
    CloseConversation();
    if (OnConversationClosed) OnConversationClosed();
}

HDDEDATA DdemlClient::DdeCallback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
    case XTYP_DISCONNECT:
        // Only the current conversation counts; other handles are ignored.
        if (conv != nullptr && conv == FConv) {
            // The conversation handle is DDEML's to free now.
            FConv = nullptr;
            FPokesInFlight = 0;
            FWatch.StopTimer(kWatchTimer);
            CoreLog(CoreLogArea::Link, "conversation with " + FService + " ended: the server closed it",
                    CoreLogLevel::Debug);
            // Unlike ConversationEnded, this path calls no DdeDisconnect and no Restart on the
            // handle.
            if (OnConversationClosed) OnConversationClosed();
        }
        return nullptr;
    case XTYP_XACT_COMPLETE:
        // Completions from an earlier conversation are dropped.
        if (conv != FConv) return nullptr;
        // Guarded so the count never goes below zero after a reset by CloseConversation.
        if (FPokesInFlight > 0) --FPokesInFlight;
        // A null result means the server did not take the poke.
        if (data == nullptr) LogLink("poke not taken by " + FService);
        return nullptr;
    case XTYP_ADVDATA:
        // The hot link's data is not used; it is acknowledged so the server keeps sending.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    default:
        return nullptr;
    }
}

}  // namespace lecterna
