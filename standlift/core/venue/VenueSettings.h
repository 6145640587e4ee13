// The venue's keys, section [Venue] of standlift.ini: which broker this station joins, as
// which room and user. Written only from the operator's venue window, so a settings file that
// never had them stays as it was. The password is not here: it lives in "venue.secret" beside
// the settings, readable by the owner and the group only, and is never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lecterna {

struct VenueSettings {
    std::string Broker;    // mqtt://host:port or mqtts://host:port; empty: off
    std::string Room;      // 1 to 32 of a-z 0-9 -; empty: off
    std::string RoomName;  // the room's name on screens; empty: the id
    std::string User;
    std::string CaFile;    // PEM of the authority that signed the broker's certificate
    bool Commands = true;  // false: this room only publishes and ignores commands
    friend bool operator==(const VenueSettings&, const VenueSettings&) = default;
};

struct BrokerAddress {
    std::string Host;
    int Port = 1883;
    bool Tls = false;
    friend bool operator==(const BrokerAddress&, const BrokerAddress&) = default;
};

// "mqtt://host[:port]" (1883) or "mqtts://host[:port]" (8883); a bracketed IPv6 host is
// taken without its brackets. Nothing, with the reason, for any other text.
std::optional<BrokerAddress> ParseBrokerUrl(std::string_view text, std::string* why = nullptr);

// A room id as topics carry it: 1 to 32 characters of a-z, 0-9 and '-'.
bool IsVenueRoomId(std::string_view room);

VenueSettings LoadVenueSettings(const std::string& settingsFileName);
// Loads the file as it is now, writes the [Venue] keys and replaces it; false when the file
// cannot be read or written (logged).
bool SaveVenueSettings(const VenueSettings& settings, const std::string& settingsFileName);

// The password file beside the settings file.
std::string VenueSecretFileName(const std::string& settingsFileName);
// Its first line; empty when there is none.
std::string LoadVenueSecret(const std::string& settingsFileName);
// Writes it owner- and group-readable only; false when that failed (logged, without it).
bool SaveVenueSecret(const std::string& settingsFileName, std::string_view password);

}  // namespace lecterna
