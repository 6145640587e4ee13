// The start-up test for the three files the program cannot run without.
#pragma once

#include <optional>
#include <string>

namespace lecterna {

struct DataLocations;

// Tests, in this order, the settings file, the help file beside the program (name
// compared without regard to case) and the message file. Returns the error text of the
// first one missing, or nullopt when all three exist.
std::optional<std::string> CheckRequiredFiles(const DataLocations& locations);

}  // namespace lecterna
