// The stand-in teleprompter's poke log line as plain text, shared by its bus and its DDE
// builds: a time stamp, "poke", the item, the byte count and the exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace prompterpeer {

// "\\" for a backslash, "\"" for a quote, "\xHH" for every byte outside 0x20..0x7E.
std::string EscapeText(std::string_view data);

// `when` is the ISO local time with milliseconds ("2025-01-31T10:20:30.456").
std::string PokeLogText(std::string_view when, std::string_view item, std::string_view data);

}  // namespace prompterpeer
