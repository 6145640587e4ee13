// Program entry of the Windows probe: the window, the event loop, exit code 0 whatever
// happened (the report or its error box says how the run went).
#include "MainForm.h"
#include "WinMachineProbe.h"
#include "WinReportFolder.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    dirprobe::WinMachineProbe probe;
    dirprobe::WinReportFolder folder = dirprobe::WinReportFolder::ProgramFolder();
    dirprobe::TMainForm form(instance, probe, folder);
    if (!form.Create()) return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
