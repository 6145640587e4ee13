// Lets one copy of the program run: an exclusive lock on a file named after the lock's
// name, in a folder that is the user's alone, held while the object lives. The kernel drops
// the lock when the process ends, however it ends. On Windows the lock is a named mutex of
// that name in the session's namespace, which the system releases the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lecterna {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;

    // False only when another holder has the lock. When the lock file cannot be made at
    // all, the answer is true with Held() false: a broken lock folder must not keep the
    // operator from starting the one copy.
    bool Acquire(std::string_view name);
    bool Held() const { return FLock != kNone; }
    void Release();

    // The lock file for `name`: "<name>.lock" ("/" in names becomes "_") in $XDG_RUNTIME_DIR,
    // or where that is not set in LockFolderWithoutRuntimeDir(). On Windows the mutex's
    // object name ("\\" in names becomes "_").
    static std::string LockFilePath(std::string_view name);
    // "standlift-<uid>" in $TMPDIR (else /tmp). A shared folder like /tmp lets anyone create
    // a name before us, so this one is created for the user alone (mode 0700), and a lock
    // is only taken there while it is a real folder of the user's that nobody else may use.
    static std::string LockFolderWithoutRuntimeDir();

private:
    static constexpr std::intptr_t kNone = -1;
    // The platform's handle of the held lock: the lock file's descriptor, or the named
    // mutex's handle; kNone while none is held.
    std::intptr_t FLock = kNone;
};

}  // namespace lecterna
