// libFuzzer entry for the message file parser.
#include "ShellInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An empty string from the check means every message file invariant held; any other text names the
// broken one, is printed and aborts, so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken =
        lecterna::fuzz::CheckMessageFileInvariants(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "message file invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
