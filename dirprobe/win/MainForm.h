// TMainForm, the probe's only window, in plain Win32: borderless, desktop-coloured, 124 x 29
// at the screen's top-left corner; its timer writes the report once and closes it.
#pragma once

#include "ProbeRun.h"

#include <windows.h>

namespace dirprobe {

class TMainForm final : public ErrorBox {
public:
    static constexpr int kClientWidth = 124;
    static constexpr int kClientHeight = 29;
    static constexpr UINT kTimer1Interval = 10;  // milliseconds

    TMainForm(HINSTANCE instance, MachineProbe& probe, ReportFolder& folder);
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Creates and shows the window; false (logged) when the system refuses.
    bool Create();

    void ShowError(std::string_view text) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void FormCreate();
    void Timer1Timer();

    HINSTANCE FInstance;
    MachineProbe& FProbe;
    ReportFolder& FFolder;
    HWND FHandle = nullptr;
};

}  // namespace dirprobe
