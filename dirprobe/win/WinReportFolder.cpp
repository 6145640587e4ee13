// File operations of the report in the program's folder: create, write and flush a file, rename
// it over the old report in one step, remove a leftover.
#include "WinReportFolder.h"

#include "WinText.h"

#include <windows.h>

#include <vector>

namespace dirprobe {

// A path that fills the buffer may be cut, so the buffer doubles (260, 520, 1040 characters) and
// the call repeats until the length is less than the size.
WinReportFolder WinReportFolder::ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A length of 0 means the call failed, and GetLastError holds why.
        if (length == 0) {
            // The report then goes to the current folder, where the error box names it.
            LogFailure("cannot find the program file: " + SystemReason(GetLastError()));
            return WinReportFolder(L".");
        }
        // A length below the buffer size means the whole path fit, with its terminator.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // Either separator ends the folder. For example, "C:\dirprobe.exe" gives "C:", and
            // WidePath then makes "C:\report.txt". A path with no separator falls back to ".".
            const std::size_t slash = path.find_last_of(L"\\/");
            return WinReportFolder(slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// FFolder never ends with a backslash, so exactly one is added. The name is converted from the
// ANSI code page first.
std::wstring WinReportFolder::WidePath(std::string_view name) const { return FFolder + L"\\" + WideFromAnsi(name); }

// This is the path in the 8-bit code page for messages and callers. Characters the code page
// cannot hold may not come through unchanged.
std::string WinReportFolder::PathOf(std::string_view name) const { return AnsiFromWide(WidePath(name)); }

FailureReason WinReportFolder::WriteNew(std::string_view name, std::string_view bytes) {
    // A share mode of 0 lets no other handle open the file while it is being written.
    // CREATE_ALWAYS empties a file that already exists.
    const HANDLE file =
        CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemReason(GetLastError());
    DWORD failure = ERROR_SUCCESS;
    std::size_t done = 0;
    while (done < bytes.size() && failure == ERROR_SUCCESS) {
        DWORD written = 0;
        // Each call asks for all remaining bytes. WriteFile may report fewer, and the loop resumes
        // from done.
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done);
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            failure = GetLastError();
        else
            done += written;
    }
    // The flush puts the contents on disk before MoveOver gives the file the report's name.
    if (failure == ERROR_SUCCESS && !FlushFileBuffers(file)) failure = GetLastError();
    // The handle is closed on every path. A close error counts only when nothing failed before it.
    if (!CloseHandle(file) && failure == ERROR_SUCCESS) failure = GetLastError();
    if (failure != ERROR_SUCCESS) return SystemReason(failure);
    return std::nullopt;
}

FailureReason WinReportFolder::MoveOver(std::string_view from, std::string_view to) {
    // REPLACE_EXISTING lets the new file take the old report's name. WRITE_THROUGH makes the call
    // return only once the move is on disk.
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    return SystemReason(GetLastError());
}

void WinReportFolder::Remove(std::string_view name) {
    // A file that does not exist is not a failure. Other errors are logged only.
    if (DeleteFileW(WidePath(name).c_str())) return;
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND) LogFailure("cannot remove " + PathOf(name) + ": " + SystemReason(failure));
}

}  // namespace dirprobe
