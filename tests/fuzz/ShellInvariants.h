// Properties that the profile reader/writer and the message file parser must keep for any
// input whatsoever; shared by the libFuzzer targets and the bounded random-input test.
#pragma once

#include <string>
#include <string_view>

namespace lecterna::fuzz {

// Each returns an empty text when every property holds, else what broke.
std::string CheckProfileInvariants(std::string_view input);
std::string CheckMessageFileInvariants(std::string_view input);

}  // namespace lecterna::fuzz
