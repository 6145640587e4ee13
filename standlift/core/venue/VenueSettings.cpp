// [Venue] of standlift.ini and the password beside it.
#include "venue/VenueSettings.h"

#include "platform/SecretFile.h"
#include "shell/CoreLog.h"
#include "shell/FileRead.h"
#include "shell/ProfileFile.h"

#include <charconv>
#include <cstring>

namespace lecterna {
namespace {

// Section and key names in standlift.ini; LoadVenueSettings and SaveVenueSettings use the same
// names, so the keys round-trip.
constexpr std::string_view kSection = "Venue";
constexpr std::string_view kBroker = "Broker";
constexpr std::string_view kRoom = "Room";
constexpr std::string_view kRoomName = "Room Name";
constexpr std::string_view kUser = "User";
constexpr std::string_view kCaFile = "CA File";
constexpr std::string_view kCommands = "Commands";

}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view text, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<BrokerAddress> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    BrokerAddress address;
    if (text.starts_with("mqtt://")) {
        text.remove_prefix(7);
    } else if (text.starts_with("mqtts://")) {
        text.remove_prefix(8);
        // mqtts sets its own default port, 8883; mqtt keeps the BrokerAddress default.
        address.Tls = true;
        address.Port = 8883;
    } else {
        return refuse("not mqtt://host:port or mqtts://host:port");
    }
    // One trailing slash is allowed and dropped; a longer path then fails the host character
    // check.
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with("[")) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return refuse("an IPv6 address without its closing bracket");
        // The brackets are stripped, so the host check below sees only the address.
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refuse("text after the address");
            port = rest.substr(1);
        }
    } else {
        // A bare IPv6 address cannot tell its port from its groups: it comes in brackets.
        if (text.find(':') != text.rfind(':')) return refuse("an IPv6 address must be in brackets: [::1]:1883");
        const std::size_t colon = text.rfind(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
    }
    if (host.empty()) return refuse("no host");
    for (const char c : host) {
        // The colon is accepted for addresses that came in brackets.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '_';
        if (!ok) return refuse("the host holds a character no host name has");
    }
    // A trailing colon with nothing after it still enters this check, and the empty port then
    // fails to parse.
    if (!port.empty() || text.ends_with(":")) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            return refuse("the port is not 1 to 65535");
        address.Port = value;
    }
    address.Host = std::string(host);
    return address;
}

// Room ids are 1 to 32 characters of lowercase letters, digits and hyphens; ParseVenueTopic
// requires one.
bool IsVenueRoomId(std::string_view room) {
    if (room.empty() || room.size() > 32) return false;
    for (const char c : room)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

VenueSettings LoadVenueSettings(const std::string& settingsFileName) {
    const ProfileFile file = ProfileFile::Load(settingsFileName);
    VenueSettings s;
    s.Broker = file.ReadString(kSection, kBroker, "");
    s.Room = file.ReadString(kSection, kRoom, "");
    s.RoomName = file.ReadString(kSection, kRoomName, "");
    s.User = file.ReadString(kSection, kUser, "");
    s.CaFile = file.ReadString(kSection, kCaFile, "");
    // Every string key defaults to empty, while remote commands default to allowed.
    s.Commands = file.ReadBool(kSection, kCommands, true);
    return s;
}

bool SaveVenueSettings(const VenueSettings& s, const std::string& settingsFileName) {
    FileReadStatus read = FileReadStatus::Read;
    ProfileFile file = ProfileFile::Load(settingsFileName, &read);
    // An unreadable file is not overwritten; any other read status goes ahead to write the venue's
    // keys into what was loaded.
    if (read == FileReadStatus::Unreadable) {
        CoreLog(CoreLogArea::Remote, "cannot read " + settingsFileName + " to write the venue's keys");
        return false;
    }
    file.WriteString(kSection, kBroker, s.Broker);
    file.WriteString(kSection, kRoom, s.Room);
    file.WriteString(kSection, kRoomName, s.RoomName);
    file.WriteString(kSection, kUser, s.User);
    file.WriteString(kSection, kCaFile, s.CaFile);
    file.WriteBool(kSection, kCommands, s.Commands);
    if (!file.Save(settingsFileName)) {
        CoreLog(CoreLogArea::Remote, "cannot write the venue's keys to " + settingsFileName);
        return false;
    }
    return true;
}

std::string VenueSecretFileName(const std::string& settingsFileName) {
    return FileBeside(settingsFileName, "venue.secret");
}

// Only the first line of the file counts, so the newline SaveVenueSecret appends, or a CR LF, is
// dropped. Any status other than Read gives an empty password, and only Unreadable is logged, with
// the errno text.
std::string LoadVenueSecret(const std::string& settingsFileName) {
    const std::string path = VenueSecretFileName(settingsFileName);
    const FileReadResult read = ReadWholeFile(path);
    if (read.Status == FileReadStatus::Unreadable)
        CoreLog(CoreLogArea::Remote, "cannot read " + path + " (" + std::strerror(read.Cause) + ")");
    if (read.Status != FileReadStatus::Read) return {};
    const std::size_t end = read.Bytes.find_first_of("\r\n");
    return read.Bytes.substr(0, end);
}

bool SaveVenueSecret(const std::string& settingsFileName, std::string_view password) {
    // The trailing newline is stripped again by LoadVenueSecret.
    return WriteSecretFile(VenueSecretFileName(settingsFileName), std::string(password) + "\n");
}

}  // namespace lecterna
