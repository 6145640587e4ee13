// Reading and writing run order files. Files without a byte-order mark are split as bytes,
// without decoding, which keeps loading a million-line file fast and entries byte-exact.
#include "runorder/RunOrderFile.h"

#include "shell/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace lecterna {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    bytes.clear();
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
    return !std::ferror(file.get());
}

}  // namespace

std::vector<std::string> ParseRunOrderText(std::string_view bytes, TextEncoding& encoding) {
    encoding = DetectEncoding(bytes);
    switch (encoding) {
        case TextEncoding::SystemCodePage:
        case TextEncoding::Utf8Bom:
            return SplitLines(bytes.substr(ByteOrderMarkLength(encoding)));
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
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        return EncodeText(Utf8ToUtf16(text), encoding);
    }
    return text;
}

RunOrderReadResult RunOrderFile::LoadRunOrderFile(const std::string& path) {
    RunOrderReadResult result;
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::directory) {
        result.Status = RunOrderReadStatus::Missing;
        return result;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        result.Status = RunOrderReadStatus::Failed;
        return result;
    }
    result.Entries = ParseRunOrderText(bytes, encoding_);
    result.Status = RunOrderReadStatus::Read;
    return result;
}

bool RunOrderFile::SaveRunOrderFile(const std::string& path, const std::vector<std::string>& entries) const {
    return WriteFileAtomically(path, FormatRunOrderText(entries, encoding_));
}

}  // namespace lecterna
