// Random bytes from the system's cryptographic generator, for secrets such as the remote
// control's token.
#pragma once

#include <cstddef>
#include <vector>

namespace lecterna {

// `count` random bytes, or an empty vector when the system's generator failed (logged).
std::vector<unsigned char> SecureRandomBytes(std::size_t count);

}  // namespace lecterna
