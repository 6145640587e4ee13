// BoxWatch <seconds> <program> : starts the program and watches it until it ends. Each message
// box it opens is printed ("box <caption>|<text>"), together with the program's main window as
// it stands at that moment ("form <class> x=.. y=.. width=.. height=.. popup=0|1 caption=0|1"),
// and then closed with OK. Ends with "exit <code>", or "timeout" after killing it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
    DWORD processId = 0;
    HWND box = nullptr;
    HWND form = nullptr;
};

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

BOOL CALLBACK FindWindows(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    if (ClassOf(window) == "#32770") {
        if (IsWindowVisible(window)) search->box = window;
    } else if (!search->form && IsWindowVisible(window)) {
        search->form = window;
    }
    return TRUE;
}

// The box's message is its static control with text (the icon's static has none).
BOOL CALLBACK FindMessageText(HWND child, LPARAM context) {
    auto* text = reinterpret_cast<std::string*>(context);
    if (ClassOf(child) == "Static" && !TextOf(child).empty()) {
        *text = TextOf(child);
        return FALSE;
    }
    return TRUE;
}

void PrintForm(HWND form) {
    if (!form) {
        std::printf("form none\n");
        return;
    }
    RECT client{};
    GetClientRect(form, &client);
    POINT origin{0, 0};
    ClientToScreen(form, &origin);
    RECT frame{};
    GetWindowRect(form, &frame);
    const LONG_PTR style = GetWindowLongPtrA(form, GWL_STYLE);
    std::printf("form %s x=%ld y=%ld width=%ld height=%ld popup=%d caption=%d\n", ClassOf(form).c_str(), frame.left,
                frame.top, client.right - client.left, client.bottom - client.top, (style & WS_POPUP) ? 1 : 0,
                (style & WS_CAPTION) == WS_CAPTION ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: BoxWatch <seconds> <program>\n");
        return 2;
    }
    const DWORD limit = static_cast<DWORD>(std::atoi(argv[1])) * 1000;
    std::string commandLine = std::string("\"") + argv[2] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("cannot start %s: error %lu\n", argv[2], GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);

    const DWORD start = GetTickCount();
    HWND lastBox = nullptr;
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
        if (GetTickCount() - start > limit) {
            TerminateProcess(process.hProcess, 3);
            std::printf("timeout\n");
            return 1;
        }
        Search search;
        search.processId = process.dwProcessId;
        EnumWindows(FindWindows, reinterpret_cast<LPARAM>(&search));
        if (!search.box || search.box == lastBox) continue;
        std::string message;
        EnumChildWindows(search.box, FindMessageText, reinterpret_cast<LPARAM>(&message));
        std::printf("box %s|%s\n", TextOf(search.box).c_str(), message.c_str());
        PrintForm(search.form);
        std::fflush(stdout);
        PostMessageA(search.box, WM_COMMAND, IDOK, 0);
        lastBox = search.box;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    std::printf("exit %lu\n", code);
    return 0;
}
