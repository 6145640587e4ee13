// Reading and writing run order files. UTF-8 files without a byte-order mark are split as
// bytes, without decoding, which keeps loading a million-line file fast and entries
// byte-exact; a legacy 8-bit file is decoded, and encoded back when it is saved.
#include "runorder/RunOrderFile.h"

#include "shell/AtomicFile.h"
#include "shell/BackupCopy.h"
#include "shell/FileRead.h"

namespace lecterna {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::vector<std::string> ParseRunOrderText(std::string_view bytes, TextEncoding& encoding) {
    encoding = DetectEncoding(bytes);
    switch (encoding) {
    case TextEncoding::SystemCodePage:
    case TextEncoding::Utf8Bom:
        return SplitLines(bytes.substr(ByteOrderMarkLength(encoding)));
    case TextEncoding::LegacyCodePage:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        break;
    }
    return SplitLines(DecodeTextToUtf8(bytes));
}

std::string FormatRunOrderText(const std::vector<std::string>& entries, TextEncoding encoding) {
    if (entries.empty()) return {};
    std::string text;
    if (encoding == TextEncoding::Utf8Bom) text = kUtf8Mark;
    for (const std::string& entry : entries) {
        text += entry;
        text += kLineEnd;
    }
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ||
        encoding == TextEncoding::LegacyCodePage) {
        return EncodeText(Utf8ToUtf16(text), encoding);
    }
    return text;
}

RunOrderReadResult RunOrderFile::LoadRunOrderFile(const std::string& path) {
    RunOrderReadResult result;
    const FileReadResult read = ReadWholeFile(path);
    // A folder chosen in the file dialog empties the run order, as a missing file does.
    if (read.Status == FileReadStatus::Missing || read.NamesFolder()) {
        result.Status = RunOrderReadStatus::Missing;
        return result;
    }
    if (read.Status != FileReadStatus::Read) {
        result.Status = RunOrderReadStatus::Failed;
        return result;
    }
    result.Entries = ParseRunOrderText(read.Bytes, FEncoding);
    result.Status = RunOrderReadStatus::Read;
    NoteFileRead(path);
    return result;
}

bool RunOrderFile::SaveRunOrderFile(const std::string& path, const std::vector<std::string>& entries) const {
    const std::string bytes = FormatRunOrderText(entries, FEncoding);
    // A run order file this program did not read is kept as a backup before it is replaced.
    if (!BackupIfForeign(path, bytes) || !WriteFileAtomically(path, bytes)) return false;
    NoteFileRead(path);  // written this run: ours to replace from now on
    return true;
}

}  // namespace lecterna
