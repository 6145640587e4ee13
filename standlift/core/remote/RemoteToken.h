// The remote control's token: 192 random bits in URL-safe base64 (32 characters), kept in
// "remote.token" beside the settings file, readable by the owner and the group only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

inline constexpr std::size_t kRemoteTokenBytes = 24;
// The shortest token accepted from the file: 128 bits.
inline constexpr std::size_t kRemoteTokenMinLength = 22;

// URL-safe base64 without padding.
std::string EncodeBase64Url(const std::vector<unsigned char>& bytes);
// A fresh token from the system's generator; empty when it failed.
std::string MakeRemoteToken();
// At least 128 bits' worth of URL-safe base64 characters, nothing else.
bool IsWellFormedRemoteToken(std::string_view token);
// Compares in time that depends only on the lengths, never on where the texts differ.
bool RemoteTokensMatch(std::string_view expected, std::string_view offered);

// The token from `path` (its first line); when the file is missing or holds no well-formed
// token, a new one is made and written there. Empty when neither worked (logged).
std::string LoadOrCreateRemoteToken(const std::string& path);
// Replaces the token with a new one; empty when it could not be written (logged).
std::string RenewRemoteToken(const std::string& path);

}  // namespace lecterna
