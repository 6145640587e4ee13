// The atomic file replacement on Windows: a hidden sibling is written and flushed, then moved
// over the target with MoveFileExW (replace, write through). A read-only file is refused, as
// the read-only attribute says; where no sibling can be made the file is rewritten in place.
#include "shell/AtomicFile.h"

#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace lecterna {
namespace {

std::string Cause(DWORD error) { return "Windows error " + std::to_string(error); }

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes `bytes` into `path` through a handle opened with `disposition`, flushed and closed.
bool WriteFileWith(const std::wstring& path, std::string_view bytes, DWORD disposition, DWORD attributes,
                   DWORD& error) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    bool ok = WriteAll(file, bytes) && ::FlushFileBuffers(file);
    if (!ok) error = ::GetLastError();
    ok = ::CloseHandle(file) && ok;
    return ok;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : path.substr(0, slash + 1);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    const std::wstring target = WideFromUtf8(path);
    const DWORD old = ::GetFileAttributesW(target.c_str());
    const bool replacing = old != INVALID_FILE_ATTRIBUTES;
    if (replacing && (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE))) return false;

    static std::atomic<unsigned> counter{0};
    const std::wstring temp = WideFromUtf8(FolderOf(path) + "." + name + "." + std::to_string(::GetCurrentProcessId()) +
                                           "." + std::to_string(counter++) + ".tmp");
    DWORD error = 0;
    if (!WriteFileWith(temp, bytes, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, error)) {
        ::DeleteFileW(temp.c_str());
        if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) return false;
        CoreLog("cannot create a temporary file beside " + path + " (" + Cause(error) + "); writing it in place");
        if (!WriteFileWith(target, bytes, replacing ? TRUNCATE_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, error)) {
            CoreLog("writing " + path + " in place failed: " + Cause(error));
            return false;
        }
        return true;
    }
    // The replacement is an ordinary file, as the one it replaces was (attributes kept).
    ::SetFileAttributesW(temp.c_str(), replacing ? old : FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        CoreLog("cannot move the new " + path + " into place: " + Cause(::GetLastError()));
        ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace lecterna
