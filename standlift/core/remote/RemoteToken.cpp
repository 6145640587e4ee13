// The token's text, its comparison and its file.
#include "remote/RemoteToken.h"

#include "platform/SecretFile.h"
#include "platform/SecureRandom.h"
#include "shell/CoreLog.h"
#include "shell/FileRead.h"

#include <cstring>

namespace lecterna {
namespace {

// The 64 URL-safe base64 characters in index order; a 6-bit value picks its character directly.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Accepts exactly the characters of kAlphabet, so every token EncodeBase64Url makes passes.
bool IsTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string FirstLine(const std::string& text) {
    // Stops at the first CR or LF, so a file ending in CRLF or LF yields just the token; text with
    // no line break comes back whole.
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::string EncodeBase64Url(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Four characters for every three bytes, rounded up: 24 bytes reserve (96 + 2) / 3 = 32.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit value, cut below into four 6-bit indices from the top.
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // Leftover bytes are filled with zero bits on the right: one byte gives two characters, two
    // bytes give three, and no padding follows.
    if (rest == 1) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::string MakeRemoteToken() {
    const std::vector<unsigned char> bytes = SecureRandomBytes(kRemoteTokenBytes);
    // A short result from the generator counts as failure rather than as a shorter token.
    if (bytes.size() != kRemoteTokenBytes) return {};
    return EncodeBase64Url(bytes);
}

bool IsWellFormedRemoteToken(std::string_view token) {
    // 22 characters carry 132 bits, the fewest that still hold 128.
    if (token.size() < kRemoteTokenMinLength || token.size() > 256) return false;
    for (const char c : token)
        if (!IsTokenChar(c)) return false;
    return true;
}

bool RemoteTokensMatch(std::string_view expected, std::string_view offered) {
    // With no expected token nothing matches; this also keeps the modulo below from dividing by
    // zero.
    if (expected.empty()) return false;
    // Every byte of the offered text is looked at, whatever matched so far; a length that
    // differs is folded into the same result.
    unsigned char diff = expected.size() == offered.size() ? 0 : 1;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        // Wrapping keeps the index inside expected when offered is longer: with 32 and 40
        // characters, i = 35 reads expected[3], and diff is already 1 from the lengths.
        const unsigned char e = static_cast<unsigned char>(expected[i % expected.size()]);
        diff |= static_cast<unsigned char>(e ^ static_cast<unsigned char>(offered[i]));
    }
    return diff == 0;
}

std::string RenewRemoteToken(const std::string& path) {
    const std::string token = MakeRemoteToken();
    // LoadOrCreateRemoteToken drops the trailing newline again, since it keeps only the first
    // line.
    if (token.empty() || !WriteSecretFile(path, token + "\n")) return {};
    CoreLog(CoreLogArea::Remote, "made a new remote control token in " + path, CoreLogLevel::Debug);
    return token;
}

std::string LoadOrCreateRemoteToken(const std::string& path) {
    const FileReadResult read = ReadWholeFile(path);
    // Any status besides Read and Unreadable goes straight to a new token, with nothing logged.
    if (read.Status == FileReadStatus::Read) {
        const std::string token = FirstLine(read.Bytes);
        if (IsWellFormedRemoteToken(token)) return token;
        CoreLog(CoreLogArea::Remote, path + " holds no usable token; making a new one");
    } else if (read.Status == FileReadStatus::Unreadable) {
        CoreLog(CoreLogArea::Remote,
                "cannot read " + path + " (" + std::strerror(read.Cause) + "); making a new token");
    }
    return RenewRemoteToken(path);
}

}  // namespace lecterna
