// libFuzzer entry for the profile (INI) reader and writer.
#include "ShellInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The check returns an empty string when every profile invariant holds; otherwise its text names
// the broken rule, goes to stderr, and the abort marks this input a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken =
        lecterna::fuzz::CheckProfileInvariants(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "profile invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
