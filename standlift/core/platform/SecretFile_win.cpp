// On Windows the file takes the folder's access rules (the data folder under ProgramData is
// the operators'); it is written beside the name and moved over it.
#include "platform/SecretFile.h"

#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

#include <windows.h>

namespace lecterna {

bool WriteSecretFile(const std::string& path, std::string_view bytes) {
    const std::wstring target = WideFromUtf8(path);
    const std::wstring temp = target + L".new";
    const HANDLE file =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CoreLog(CoreLogArea::Remote, "cannot create " + path + ".new: error " + std::to_string(::GetLastError()));
        return false;
    }
    DWORD written = 0;
    bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        CoreLog(CoreLogArea::Remote, "cannot write " + path + ": error " + std::to_string(::GetLastError()));
        ::DeleteFileW(temp.c_str());
    }
    return ok;
}

}  // namespace lecterna
