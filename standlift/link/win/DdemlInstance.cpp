// DDEML instances with their own callback each, string handles and error names.
#include "DdemlInstance.h"

#include <array>
#include <atomic>
#include <utility>

#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

namespace lecterna {

namespace {

// One slot per live instance, holding the object that slot's callback forwards to, or null while
// the slot is free. The slots are atomic so that a constructor can claim one with a
// compare-exchange.
std::array<std::atomic<DdemlCallbackTarget*>, DdemlInstance::kMaxInstances> gTargets{};

// The callback that DDEML gets for slot N. It reads the slot on every call, so once End has
// cleared the slot, a late callback returns null and reaches no object.
template <std::size_t N>
HDDEDATA CALLBACK Forward(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                          ULONG_PTR data2) {
    DdemlCallbackTarget* target = gTargets[N].load();
    return target != nullptr ? target->DdeCallback(type, format, conv, hsz1, hsz2, data, data1, data2) : nullptr;
}

// Builds the table Forward<0> … Forward<kMaxInstances-1>, one distinct function address per slot,
// so the callback itself tells which slot it serves.
template <std::size_t... N>
constexpr std::array<PFNCALLBACK, sizeof...(N)> MakeCallbacks(std::index_sequence<N...>) {
    return {&Forward<N>...};
}

constexpr auto kCallbacks = MakeCallbacks(std::make_index_sequence<DdemlInstance::kMaxInstances>{});

}  // namespace

DdemlInstance::DdemlInstance(DdemlCallbackTarget& target, DWORD flags) : FFlags(flags) {
    // Claims the first free slot. With slots 0 and 1 taken, the exchanges on them fail and FSlot
    // becomes 2.
    for (int slot = 0; slot < kMaxInstances; ++slot) {
        // Declared inside the loop because a failed compare_exchange_strong writes the slot's
        // current value into it; reusing it would compare against another target.
        DdemlCallbackTarget* none = nullptr;
        if (gTargets[static_cast<std::size_t>(slot)].compare_exchange_strong(none, &target)) {
            FSlot = slot;
            break;
        }
    }
    // All slots are taken, so FSlot stays -1 and FId stays 0. Valid() is false, and Restart()
    // returns false as well.
    if (FSlot < 0) {
        CoreLog(CoreLogArea::Link, "no DDE instance: " + std::to_string(kMaxInstances) + " are in use already");
        return;
    }
    if (!Initialize()) {
        // Gives the slot back after a failed start, so a later instance can use it.
        gTargets[static_cast<std::size_t>(FSlot)].store(nullptr);
        FSlot = -1;
    }
}

DdemlInstance::~DdemlInstance() { End(); }

bool DdemlInstance::Initialize() {
    // FId is zero here, which makes DdeInitializeW create a new instance rather than reinitialise
    // one.
    const UINT result = ::DdeInitializeW(&FId, kCallbacks[static_cast<std::size_t>(FSlot)], FFlags, 0);
    if (result == DMLERR_NO_ERROR) return true;
    CoreLog(CoreLogArea::Link, "DdeInitialize failed: " + DdeErrorName(result));
    FId = 0;
    return false;
}

void DdemlInstance::End() {
    // The slot is cleared only after DdeUninitialize, so callbacks made while the instance ends
    // still reach the target. A second End() does nothing.
    if (FId != 0) ::DdeUninitialize(FId);
    FId = 0;
    if (FSlot >= 0) gTargets[static_cast<std::size_t>(FSlot)].store(nullptr);
    FSlot = -1;
}

bool DdemlInstance::Restart() {
    // Keeps the slot, and so the same callback and target, while FId changes to the new instance's
    // id.
    if (FSlot < 0) return false;
    if (FId != 0) ::DdeUninitialize(FId);
    FId = 0;
    return Initialize();
}

LinkWindow::LinkWindow(std::function<void(UINT message, WPARAM wParam)> handler) : FHandler(std::move(handler)) {
    static constexpr wchar_t kClass[] = L"LecternaDdeLinkWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &LinkWindow::Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly once the class exists
    // A message-only window: it is never shown and gets no broadcasts, but timer ticks and posted
    // messages come through the thread's message loop.
    FWindow = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    // Without a window, Post, StartTimer and StopTimer do nothing.
    if (FWindow == nullptr) {
        CoreLog(CoreLogArea::Link, "no message window for the link: Windows error " + std::to_string(::GetLastError()));
        return;
    }
    ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The back pointer is cleared before the window is destroyed, so no message handled during
// destruction reaches this object.
LinkWindow::~LinkWindow() {
    if (FWindow == nullptr) return;
    ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    ::DestroyWindow(FWindow);
}

void LinkWindow::StartTimer(UINT_PTR id, UINT ms) const {
    // SetTimer with an id already running replaces that timer, so a second start restarts its
    // period.
    if (FWindow != nullptr) ::SetTimer(FWindow, id, ms, nullptr);
}

void LinkWindow::StopTimer(UINT_PTR id) const {
    if (FWindow != nullptr) ::KillTimer(FWindow, id);
}

LRESULT CALLBACK LinkWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until the constructor stores the pointer, so messages sent during creation go to
    // DefWindowProcW.
    auto* self = reinterpret_cast<LinkWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // For WM_TIMER, wParam is the timer id, which the handler uses to tell its timers apart.
    if (self != nullptr && (message == WM_TIMER || message == kPosted)) {
        if (self->FHandler) self->FHandler(message, wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

DdeString::DdeString(DWORD instance, std::string_view utf8) : FInstance(instance) {
    // With no instance there is no handle: Get() returns null, and Free() has nothing to release.
    if (instance == 0) return;
    const std::wstring wide = WideFromUtf8(utf8);
    FHandle = ::DdeCreateStringHandleW(instance, wide.c_str(), CP_WINUNICODE);
    if (FHandle == nullptr) {
        CoreLog(CoreLogArea::Link,
                "no DDE string handle for \"" + std::string(utf8) + "\": " + DdeErrorName(::DdeGetLastError(instance)));
    }
}

DdeString::~DdeString() { Free(); }

DdeString::DdeString(DdeString&& other) noexcept
    : FInstance(other.FInstance), FHandle(std::exchange(other.FHandle, nullptr)) {}

DdeString& DdeString::operator=(DdeString&& other) noexcept {
    // A self-move must not free the handle it is about to keep.
    if (this != &other) {
        Free();
        FInstance = other.FInstance;
        FHandle = std::exchange(other.FHandle, nullptr);
    }
    return *this;
}

void DdeString::Free() {
    if (FHandle != nullptr) ::DdeFreeStringHandle(FInstance, FHandle);
    FHandle = nullptr;
}

std::wstring DdeWideText(DWORD instance, HSZ handle) {
    if (handle == nullptr) return {};
    // Asked with no buffer, DdeQueryStringW returns the length in characters without the
    // terminator. For "Cues" that is 4, the buffer gets 5, and the text is trimmed to the 4
    // characters copied.
    const DWORD length = ::DdeQueryStringW(instance, handle, nullptr, 0, CP_WINUNICODE);
    // Zero means either an empty string or a failed query; both give empty text.
    if (length == 0) return {};
    std::wstring text(length + 1, L'\0');
    const DWORD got = ::DdeQueryStringW(instance, handle, text.data(), length + 1, CP_WINUNICODE);
    text.resize(got);
    return text;
}

std::string DdeText(DWORD instance, HSZ handle) { return Utf8FromWide(DdeWideText(instance, handle)); }

std::string DdeErrorName(UINT error) {
    switch (error) {
    case DMLERR_NO_ERROR:
        return "no error";
    case DMLERR_ADVACKTIMEOUT:
        return "DMLERR_ADVACKTIMEOUT";
    case DMLERR_BUSY:
        return "DMLERR_BUSY";
    case DMLERR_DATAACKTIMEOUT:
        return "DMLERR_DATAACKTIMEOUT";
    case DMLERR_DLL_NOT_INITIALIZED:
        return "DMLERR_DLL_NOT_INITIALIZED";
    case DMLERR_DLL_USAGE:
        return "DMLERR_DLL_USAGE";
    case DMLERR_EXECACKTIMEOUT:
        return "DMLERR_EXECACKTIMEOUT";
    case DMLERR_INVALIDPARAMETER:
        return "DMLERR_INVALIDPARAMETER";
    case DMLERR_LOW_MEMORY:
        return "DMLERR_LOW_MEMORY";
    case DMLERR_MEMORY_ERROR:
        return "DMLERR_MEMORY_ERROR";
    case DMLERR_NOTPROCESSED:
        return "DMLERR_NOTPROCESSED";
    case DMLERR_NO_CONV_ESTABLISHED:
        return "DMLERR_NO_CONV_ESTABLISHED";
    case DMLERR_POKEACKTIMEOUT:
        return "DMLERR_POKEACKTIMEOUT";
    case DMLERR_POSTMSG_FAILED:
        return "DMLERR_POSTMSG_FAILED";
    case DMLERR_REENTRANCY:
        return "DMLERR_REENTRANCY";
    case DMLERR_SERVER_DIED:
        return "DMLERR_SERVER_DIED";
    case DMLERR_SYS_ERROR:
        return "DMLERR_SYS_ERROR";
    case DMLERR_UNADVACKTIMEOUT:
        return "DMLERR_UNADVACKTIMEOUT";
    case DMLERR_UNFOUND_QUEUE_ID:
        return "DMLERR_UNFOUND_QUEUE_ID";
    // Codes not listed still come back with their number, so a log line always names the error.
    default:
        return "DDE error " + std::to_string(error);
    }
}

}  // namespace lecterna
