// libFuzzer target: arbitrary bytes poked into Standlift's server item and through the
// link's inbound handling; see LinkInvariants.h for what must hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LinkInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lecterna::test::CheckLinkPoke(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
