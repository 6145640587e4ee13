// libFuzzer target: any bytes as a run order file. The lines read, written back in the
// encoding found and read again, must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runorder/RunOrderFile.h"

using namespace lecterna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TextEncoding encoding = TextEncoding::SystemCodePage;
    const std::vector<std::string> entries =
        ParseRunOrderText(std::string_view(reinterpret_cast<const char*>(data), size), encoding);
    TextEncoding again = TextEncoding::SystemCodePage;
    const std::string written = FormatRunOrderText(entries, encoding);
    if (ParseRunOrderText(written, again) != entries) __builtin_trap();
    if (!entries.empty() && again != encoding) __builtin_trap();
    return 0;
}
