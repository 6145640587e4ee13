// The bus name and object path rules of the link.
#include "link/DdeBusNames.h"

#include "platform/PathSeparators.h"

namespace lecterna::dde {

namespace {

bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Each byte is mapped on its own, so a multi-byte UTF-8 character gives one "_" per byte. For
// example "Cuewise2K" gives the element "cuewise2k", and "2K" gives "_2k".
std::string BusNameForService(std::string_view service) {
    std::string element;
    for (char c : service) {
        const char lower = AsciiLower(c);
        element += IsLowerAlnum(lower) ? lower : '_';
    }
    // A bus name element may not start with a digit or be empty.
    if (element.empty() || (element[0] >= '0' && element[0] <= '9')) element.insert(element.begin(), '_');
    return kBusNamePrefix + element;
}

std::string ObjectPathForTopic(std::string_view topic) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string path = kTopicPathPrefix;
    // A bare "_" comes from no non-empty topic, because an input "_" is written as "_5f".
    if (topic.empty()) return path + '_';
    for (char c : topic) {
        const char lower = AsciiLower(c);
        if (IsLowerAlnum(lower)) {
            path += lower;
        } else {
            // The original byte is written in hex, so a space gives "_20" and "Stand Control"
            // becomes "/topic/stand_20control".
            const auto byte = static_cast<unsigned char>(c);
            path += '_';
            path += kHex[byte >> 4];
            path += kHex[byte & 0x0F];
        }
    }
    return path;
}

std::string ServiceFromProgramFile(std::string_view path) {
    const std::size_t slash = path.find_last_of(PathSeparators());
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // With no separator the whole path is the name, and without a "." the whole name is kept. For
    // example "C:\Apps\Standlift.exe" gives "Standlift".
    return std::string(name.substr(0, name.find('.')));
}

}  // namespace lecterna::dde
