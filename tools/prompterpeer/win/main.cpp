// prompterpeer for Windows, a stand-in teleprompter over DDE: serves the teleprompter's item
// (logging every poke), can refuse the hot link or stall its answers, and can poke a
// speaker's name into a running Standlift. Run as cuewise2k.exe it is what Standlift's start
// attempt runs. It ends on Ctrl+C, when its (hidden) window is closed, or after --run-ms.
// With --late-ms it is a teleprompter slow to come up: it runs that long with no name and no
// window before it serves.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "DdemlInstance.h"
#include "DdemlServer.h"
#include "PeerLogText.h"
#include "link/DdeNames.h"
#include "platform/EnvironmentVariable_win.h"
#include "platform/WideText_win.h"
#include "text/CodePage.h"

namespace {

constexpr wchar_t kWindowClass[] = L"LecternaPrompterPeer";
constexpr UINT_PTR kRunTimer = 1;
constexpr DWORD kPokeLimitMs = 5000;

HWND gWindow = nullptr;
HANDLE gEnded = nullptr;

struct Options {
    std::wstring Log;
    bool RefuseAdvise = false;
    DWORD StallMs = 0;
    DWORD RunMs = 0;
    DWORD LateMs = 0;
    bool Poke = false;
    std::wstring PokeName;
    std::wstring Service = L"Standlift";
};

void Usage() {
    std::fputs(
        "usage: prompterpeer [--log FILE] [--refuse-advise] [--stall-ms N] [--run-ms N] [--late-ms N] [topic...]\n"
        "       prompterpeer --poke NAME [--service Standlift]\n"
        "Serves \"cuewise2k\" and logs each poke (to FILE, else %PROMPTERPEER_LOG%, else standard\n"
        "output), or pokes NAME into Standlift's item and ends. --run-ms (else\n"
        "%PROMPTERPEER_RUN_MS%) ends the server after N ms; --late-ms (else %PROMPTERPEER_LATE_MS%)\n"
        "serves only after N ms.\n",
        stderr);
}

bool ParseMs(const std::wstring& text, DWORD& ms) {
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != L'\0') return false;
    ms = static_cast<DWORD>(value);
    return true;
}

// False (after a message) for an unknown option or a missing value.
bool ParseOptions(int argc, wchar_t* argv[], Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--refuse-advise") {
            options.RefuseAdvise = true;
        } else if (arg == L"--log" && hasValue) {
            options.Log = argv[++i];
        } else if (arg == L"--stall-ms" && hasValue && ParseMs(argv[i + 1], options.StallMs)) {
            ++i;
        } else if (arg == L"--run-ms" && hasValue && ParseMs(argv[i + 1], options.RunMs)) {
            ++i;
        } else if (arg == L"--late-ms" && hasValue && ParseMs(argv[i + 1], options.LateMs)) {
            ++i;
        } else if (arg == L"--poke" && hasValue) {
            options.Poke = true;
            options.PokeName = argv[++i];
        } else if (arg == L"--service" && hasValue) {
            options.Service = argv[++i];
        } else if (arg.rfind(L"--", 0) == 0) {
            std::fprintf(stderr, "prompterpeer: bad option %s\n", lecterna::Utf8FromWide(arg).c_str());
            Usage();
            return false;
        }
        // Anything else is the topic Standlift starts it with: not used.
    }
    return true;
}

// A client that asks nothing of its callback.
class QuietClient final : public lecterna::DdemlCallbackTarget {
public:
    HDDEDATA DdeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) override { return nullptr; }
};

// One synchronous poke of the name (system code page, plus the zero byte) into Standlift's item.
int PokeStandlift(const Options& options) {
    QuietClient quiet;
    lecterna::DdemlInstance instance(quiet, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS);
    if (!instance.Valid()) {
        std::fputs("prompterpeer: poke failed: no DDE instance\n", stderr);
        return 1;
    }
    const std::string service = lecterna::Utf8FromWide(options.Service);
    std::string data = lecterna::SystemCodePage::FromLocale().FromUtf8(lecterna::Utf8FromWide(options.PokeName));
    data += '\0';
    int status = 0;
    {
        const lecterna::DdeString serviceName(instance.Id(), service);
        const lecterna::DdeString topicName(instance.Id(), lecterna::dde::kServerTopic);
        const lecterna::DdeString itemName(instance.Id(), lecterna::dde::kServerItem);
        const HCONV conv = ::DdeConnect(instance.Id(), serviceName.Get(), topicName.Get(), nullptr);
        if (conv == nullptr) {
            std::fprintf(stderr, "prompterpeer: poke failed: no conversation with %s: %s\n", service.c_str(),
                         lecterna::DdeErrorName(::DdeGetLastError(instance.Id())).c_str());
            return 1;
        }
        DWORD result = 0;
        const HDDEDATA done =
            ::DdeClientTransaction(reinterpret_cast<LPBYTE>(data.data()), static_cast<DWORD>(data.size()), conv,
                                   itemName.Get(), CF_TEXT, XTYP_POKE, kPokeLimitMs, &result);
        // Some DDEMLs return a handle for a refused poke too: the acknowledgement's flag tells.
        if (done == nullptr || (result & DDE_FACK) == 0) {
            const UINT error = ::DdeGetLastError(instance.Id());
            std::fprintf(stderr, "prompterpeer: poke failed: %s\n",
                         error != DMLERR_NO_ERROR ? lecterna::DdeErrorName(error).c_str() : "refused by Standlift");
            status = 1;
        }
        ::DdeDisconnect(conv);
    }
    return status;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kRunTimer) ::DestroyWindow(window);
        return 0;
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// Runs on a thread of its own: asks the message loop to end, and for a console close waits
// for it, since the process ends when this returns.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    ::PostMessageW(gWindow, WM_CLOSE, 0, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(gEnded, 4000);
    return TRUE;
}

std::string LocalTimeText() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

int Serve(const Options& options) {
    const std::wstring logPath = options.Log.empty() ? lecterna::EnvironmentVariable(L"PROMPTERPEER_LOG") : options.Log;
    FILE* log = stdout;
    if (!logPath.empty()) {
        log = ::_wfopen(logPath.c_str(), L"ab");
        if (log == nullptr) {
            std::fprintf(stderr, "prompterpeer: cannot open %s\n", lecterna::Utf8FromWide(logPath).c_str());
            return 1;
        }
    }
    DWORD runMs = options.RunMs;
    if (runMs == 0) ParseMs(lecterna::EnvironmentVariable(L"PROMPTERPEER_RUN_MS"), runMs);
    DWORD lateMs = options.LateMs;
    if (lateMs == 0) ParseMs(lecterna::EnvironmentVariable(L"PROMPTERPEER_LATE_MS"), lateMs);
    // Before the window exists: a DDE client's broadcast must not wait on a window that is
    // not pumped.
    if (lateMs > 0) ::Sleep(lateMs);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);
    // Hidden but top-level, so that it can be told to close like any program.
    gWindow = ::CreateWindowExW(0, kWindowClass, L"prompterpeer", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (gWindow == nullptr) {
        std::fputs("prompterpeer: cannot make its window\n", stderr);
        return 1;
    }
    gEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    if (runMs > 0) ::SetTimer(gWindow, kRunTimer, runMs, nullptr);

    int status = 0;
    {
        lecterna::DdemlServer server(
            {lecterna::dde::kCuewiseService, lecterna::dde::kCuewiseTopic, lecterna::dde::kCuewiseItem},
            {.OnPoke =
                 [&](const std::vector<std::string>&, const std::string& data) {
                     const std::string line =
                         prompterpeer::PokeLogText(LocalTimeText(), lecterna::dde::kCuewiseItem, data) + "\n";
                     std::fwrite(line.data(), 1, line.size(), log);
                     std::fflush(log);
                     if (options.StallMs > 0) ::Sleep(options.StallMs);
                 },
             .OnAdvise =
                 [&](const std::string&) {
                     if (options.StallMs > 0) ::Sleep(options.StallMs);
                     return !options.RefuseAdvise;
                 }});
        if (!server.Registered()) {
            std::fprintf(stderr, "prompterpeer: cannot serve %s\n", server.Service().c_str());
            status = 1;
        } else {
            std::fprintf(stderr, "prompterpeer: serving %s\n", server.Service().c_str());
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        // The server ends here: the name is withdrawn and open conversations are ended.
    }
    if (log != stdout) std::fclose(log);
    ::SetEvent(gEnded);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--help" || std::wstring(argv[i]) == L"-h") {
            Usage();
            return 0;
        }
    }
    if (!ParseOptions(argc, argv, options)) return 2;
    return options.Poke ? PokeStandlift(options) : Serve(options);
}
