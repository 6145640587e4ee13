// Frames of the stand controller line: command frames the program sends, the checksum,
// and the height encoding in both directions. Pure functions; nothing here does I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stands/StandTable.h"

namespace lecterna {

inline constexpr int kDefaultScaleFactor = 94;

// Command letters and fixed payloads of the controller.
inline constexpr char kHeightLetter = 'A';
inline constexpr char kHomeLetter = 'L';
inline constexpr char kAbortLetter = 'X';
inline constexpr char kQueryLetter = 'Q';
inline constexpr std::string_view kGroupPayload = "0000";
inline constexpr std::string_view kQueryPayload = "1234";

// Replies above this many counts read as a stand at the bottom.
inline constexpr std::int64_t kMaxReplyCounts = 65000;

// The counts per height unit actually used on the wire. A stored scale below 1 would
// divide by zero or send negative counts, so it is taken as the default 94 instead.
int EffectiveScaleFactor(int scaleFactor);

// Appends two uppercase hex digits: the sum of the character codes of s, modulo 256.
void AppendChecksum(std::string& s);

// "*" + stand number + letter + payload + checksum + CR LF.
std::string BuildCommandFrame(int standNumber, char letter, std::string_view payload);

// Counts for a displayed target as uppercase hex, at least four digits. A negative target
// is sent as 0 counts.
std::string HeightPayload(int displayedTarget, int scaleFactor);

std::string BuildHeightFrame(int standNumber, int displayedTarget, int scaleFactor);
std::string BuildQueryFrame(int standNumber);

// Height units 0..99 from the height characters of a reply: hex counts (0 when not hex),
// above 65000 reads as 0, clamped to 99 units, rounded to nearest with ties to even.
int DecodeReplyHeight(std::string_view heightText, int scaleFactor);

// A decimal integer with an optional sign; 0 when empty, not a number or out of range.
int DecimalTextValue(std::string_view text);

// The number shown in the Level panel of stand number 1..8, blanks trimmed; 0 otherwise.
int GetDisplayedTarget(const StandTable& stands, int standNumber);

}  // namespace lecterna
