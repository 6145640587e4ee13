// The window's class, its creation handler and its one timer tick. The window draws nothing
// but its background; all the work is the report core's.
#include "MainForm.h"

#include "WinText.h"

namespace dirprobe {

namespace {

constexpr char kClassName[] = "TMainForm";
constexpr char kCaption[] = "Dirprobe";
constexpr UINT_PTR kTimer1 = 1;
// Borderless: no caption, no frame, so no title-bar buttons.
constexpr DWORD kStyle = WS_POPUP;
constexpr DWORD kExStyle = 0;

}  // namespace

TMainForm::TMainForm(HINSTANCE instance, MachineProbe& probe, ReportFolder& folder)
    : FInstance(instance), FProbe(probe), FFolder(folder) {}

bool TMainForm::Create() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TMainForm::WindowProc;
    windowClass.hInstance = FInstance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_DESKTOP);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExA(&windowClass)) {
        LogFailure("cannot register the window class: " + SystemReason(GetLastError()));
        return false;
    }
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    FHandle = CreateWindowExA(kExStyle, kClassName, kCaption, kStyle, 0, 0, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, FInstance, this);
    if (!FHandle) {
        LogFailure("cannot create the window: " + SystemReason(GetLastError()));
        return false;
    }
    ShowWindow(FHandle, SW_SHOW);
    UpdateWindow(FHandle);
    return true;
}

void TMainForm::ShowError(std::string_view text) {
    const std::string message(text);
    MessageBoxA(FHandle, message.c_str(), kCaption, MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->FHandle = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMainForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!form) return DefWindowProcA(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        FormCreate();
        return 0;
    case WM_TIMER:
        if (wParam == kTimer1) Timer1Timer();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(FHandle, message, wParam, lParam);
    }
}

void TMainForm::FormCreate() {
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!SetTimer(FHandle, kTimer1, kTimer1Interval, nullptr))
        LogFailure("cannot start Timer1: " + SystemReason(GetLastError()));
}

void TMainForm::Timer1Timer() {
    // Off first: the error box below runs its own message loop, where another tick could
    // otherwise start a second report.
    KillTimer(FHandle, kTimer1);
    WriteDataDirectoryReport(FProbe, FFolder, *this);
    // After an error too: the operator has read the box, and a borderless window without
    // buttons left on screen would be hard to get rid of.
    DestroyWindow(FHandle);
}

}  // namespace dirprobe
