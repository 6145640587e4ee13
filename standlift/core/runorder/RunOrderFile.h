// Run order files: one entry per line, each line ended by CR LF. A file is written in the
// encoding of the file read last (byte-order mark kept), else in the system's 8-bit code
// page without a mark. Saving replaces the file atomically; results are returned, never shown.
#pragma once

#include "text/TextCodec.h"

#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

enum class RunOrderReadStatus {
    Read,     // Entries holds the file's lines
    Missing,  // no such file: the caller empties the run order
    Failed,   // the file exists but could not be read: the caller keeps its entries
};

struct RunOrderReadResult {
    RunOrderReadStatus Status = RunOrderReadStatus::Failed;
    std::vector<std::string> Entries;
};

// The lines of a file's bytes (split at CR LF, LF and CR, empty lines kept, no empty entry
// after a final line break) and the encoding its byte-order mark selects. Without a mark
// the bytes are kept as they are, so an entry survives a save byte for byte.
std::vector<std::string> ParseRunOrderText(std::string_view bytes, TextEncoding& encoding);

// The bytes of a run order file: every entry followed by CR LF, mark first where the
// encoding has one. An empty run order gives no bytes at all.
std::string FormatRunOrderText(const std::vector<std::string>& entries, TextEncoding encoding);

// Remembers the encoding of the run order file read last.
class RunOrderFile {
public:
    RunOrderReadResult LoadRunOrderFile(const std::string& path);
    bool SaveRunOrderFile(const std::string& path, const std::vector<std::string>& entries) const;
    TextEncoding Encoding() const { return FEncoding; }

private:
    TextEncoding FEncoding = TextEncoding::SystemCodePage;
};

}  // namespace lecterna
