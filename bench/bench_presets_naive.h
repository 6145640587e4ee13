// The naive way to use a profile file, for comparison only: every key read or written
// opens the file, scans it from the top and closes it again, as a key-by-key profile API
// does. Not used by the program.
#pragma once

#include <optional>
#include <string>

namespace lecterna::bench {

std::optional<std::string> NaiveReadKey(const std::string& path, const std::string& section, const std::string& key);
void NaiveWriteKey(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace lecterna::bench
