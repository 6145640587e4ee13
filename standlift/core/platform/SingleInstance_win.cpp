// Single-instance lock over a named mutex: the first process creates it, a second finds it
// already there. The system removes it with the last handle, however the process ends.
#include "platform/SingleInstance.h"

#include "platform/WideText_win.h"

#include <windows.h>

#include <utility>

namespace lecterna {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : FLock(std::exchange(other.FLock, kNone)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        FLock = std::exchange(other.FLock, kNone);
    }
    return *this;
}

std::string SingleInstanceLock::LockFilePath(std::string_view name) {
    // A backslash would name a kernel namespace ("Global\") rather than be part of the name.
    std::string object(name);
    for (char& c : object)
        if (c == '\\') c = '_';
    return object;
}

bool SingleInstanceLock::Acquire(std::string_view name) {
    if (Held()) return true;
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, WideFromUtf8(LockFilePath(name)).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) {
        // Access denied: the mutex exists and belongs to another account's copy.
        return error != ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    FLock = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

void SingleInstanceLock::Release() {
    if (Held()) {
        ::CloseHandle(reinterpret_cast<HANDLE>(FLock));
        FLock = kNone;
    }
}

}  // namespace lecterna
