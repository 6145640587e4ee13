// BCryptGenRandom with the system's preferred generator.
#include "platform/SecureRandom.h"

#include "shell/CoreLog.h"

#include <windows.h>

#include <bcrypt.h>

namespace lecterna {

std::vector<unsigned char> SecureRandomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // A null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG draws from the system's
    // generator; the byte count is narrowed to ULONG.
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Negative NTSTATUS values are failures: the status is logged and the caller gets an empty
    // vector.
    if (status < 0) {
        CoreLog("the system's random generator failed: status " + std::to_string(static_cast<long>(status)));
        return {};
    }
    return bytes;
}

}  // namespace lecterna
