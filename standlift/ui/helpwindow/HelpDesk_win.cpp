// Help on Windows: the system's HTML help viewer opens Standlift.chm at the topic of the
// context number, as every Windows program's F1 does. The viewer lives in hhctrl.ocx, looked
// up at the first request so that a system without it still runs the program.
#include "helpwindow/HelpDesk.h"

#include <windows.h>

#include "platform/WideText_win.h"
#include "shell/DataLocations.h"
#include "shell/OperatorPrompt.h"
#include "widgets/LogCategories.h"

namespace lecterna {
namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
constexpr UINT kHelpContext = 0x000F;  // HH_HELP_CONTEXT: the topic mapped to a context number

HtmlHelpFunction HtmlHelpViewer() {
    static const HtmlHelpFunction viewer = [] {
        HMODULE library = LoadLibraryW(L"hhctrl.ocx");
        if (!library) return HtmlHelpFunction{};
        return reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")));
    }();
    return viewer;
}

}  // namespace

// The system's viewer keeps nothing in the program.
struct HelpDesk::TViewer {};

HelpDesk::HelpDesk(std::string exeFolder, OperatorPrompt& prompt, QObject* parent)
    : QObject(parent), FExeFolder(std::move(exeFolder)), FPrompt(prompt) {}

HelpDesk::~HelpDesk() = default;

THelpWindow* HelpDesk::Window() const { return nullptr; }

bool HelpDesk::ShowContext(int contextNumber) {
    const std::optional<std::string> path = FindHelpFile(FExeFolder);
    if (!path) {
        qCWarning(lcHelp, "no Standlift.chm in %s", FExeFolder.c_str());
        FPrompt.ShowError("Unable to read the help file " + FExeFolder + "Standlift.chm: the file does not exist.");
        return false;
    }
    const HtmlHelpFunction viewer = HtmlHelpViewer();
    if (!viewer) {
        qCWarning(lcHelp, "no HTML help viewer (hhctrl.ocx) on this system");
        FPrompt.ShowError("This system has no HTML help viewer to show " + *path + ".");
        return false;
    }
    // Owned by the desktop, not by a program window: the viewer stays open and usable beside
    // the stay-on-top database and run order windows.
    if (!viewer(GetDesktopWindow(), WideFromUtf8(*path).c_str(), kHelpContext, static_cast<DWORD_PTR>(contextNumber))) {
        qCWarning(lcHelp, "%s: the help viewer shows no topic for context number %d", path->c_str(), contextNumber);
        FPrompt.ShowError("The help file " + *path + " has no topic for context number " +
                          std::to_string(contextNumber) + ".");
        return false;
    }
    return true;
}

}  // namespace lecterna
