// One DDEML instance and the string handles made in it. DDEML hands its callback no instance,
// so each live instance gets a callback function of its own from a small fixed table, which
// forwards to the object that owns the instance. Callbacks run on the thread that made the
// instance, from its message loop.
#pragma once

#include <windows.h>

#include <ddeml.h>

#include <functional>
#include <string>
#include <string_view>

namespace lecterna {

class DdemlCallbackTarget {
public:
    virtual HDDEDATA DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                                 ULONG_PTR data2) = 0;

protected:
    ~DdemlCallbackTarget() = default;
};

class DdemlInstance {
public:
    // Instances that may live at once in the process; one more fails to initialise (logged).
    static constexpr int kMaxInstances = 16;

    // DdeInitializeW with `flags` (APPCLASS_*, APPCMD_*, CBF_*); Valid() says whether it worked.
    DdemlInstance(DdemlCallbackTarget& target, DWORD flags);
    ~DdemlInstance();
    DdemlInstance(const DdemlInstance&) = delete;
    DdemlInstance& operator=(const DdemlInstance&) = delete;

    bool Valid() const { return FId != 0; }
    DWORD Id() const { return FId; }
    // Ends the instance (its conversations and names) now; later callbacks reach nothing.
    void End();
    // Ends the instance and starts a fresh one for the same object (a new Id()).
    bool Restart();

private:
    bool Initialize();

    int FSlot = -1;
    DWORD FFlags = 0;
    DWORD FId = 0;
};

// A string handle made in one instance and freed with this object.
class DdeString {
public:
    DdeString() = default;
    DdeString(DWORD instance, std::string_view utf8);
    ~DdeString();
    DdeString(DdeString&& other) noexcept;
    DdeString& operator=(DdeString&& other) noexcept;
    DdeString(const DdeString&) = delete;
    DdeString& operator=(const DdeString&) = delete;

    HSZ Get() const { return FHandle; }

private:
    void Free();

    DWORD FInstance = 0;
    HSZ FHandle = nullptr;
};

// A message-only window of the link: it takes timer ticks and messages posted to itself
// through the thread's message loop, outside any DDE callback.
class LinkWindow {
public:
    // `handler` gets each WM_TIMER (its id) and each posted kPosted message (its wParam).
    explicit LinkWindow(std::function<void(UINT message, WPARAM wParam)> handler);
    ~LinkWindow();
    LinkWindow(const LinkWindow&) = delete;
    LinkWindow& operator=(const LinkWindow&) = delete;

    static constexpr UINT kPosted = WM_APP + 1;

    bool Post(WPARAM what) const { return FWindow != nullptr && ::PostMessageW(FWindow, kPosted, what, 0) != 0; }
    void StartTimer(UINT_PTR id, UINT ms) const;
    void StopTimer(UINT_PTR id) const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND FWindow = nullptr;
    std::function<void(UINT, WPARAM)> FHandler;
};

// The text of a string handle (UTF-16 and UTF-8); empty for a null handle.
std::wstring DdeWideText(DWORD instance, HSZ handle);
std::string DdeText(DWORD instance, HSZ handle);

// "DMLERR_NO_CONV_ESTABLISHED" and the like, for log lines.
std::string DdeErrorName(UINT error);

}  // namespace lecterna
