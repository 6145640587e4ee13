// The venue's messages on the broker, without the network: the topics under
// lecterna/<room>/, a command's JSON payload as a remote command or a refusal with the status
// the HTTP API would answer, the reply, the retained state with the room added, and the view
// of every room that the venue page shows. Payloads are UTF-8 JSON except status.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "remote/RemoteCommand.h"

namespace lecterna {

inline constexpr std::string_view kVenueTopicRoot = "lecterna";
// A command's payload is small; anything longer is refused unread, as the HTTP API's body.
inline constexpr std::size_t kVenueMaxCommandPayload = 4096;
// A room's state as this station keeps it for the venue view, and how many rooms it keeps.
inline constexpr std::size_t kVenueMaxStatePayload = 256 * 1024;
inline constexpr std::size_t kVenueMaxRooms = 256;

// "lecterna/<room>/<leaf>", leaf such as "status", "state", "reply", "cmd/abort".
std::string VenueTopic(std::string_view room, std::string_view leaf);

struct VenueTopicParts {
    std::string Room;
    std::string Leaf;
};
// Nothing for a topic outside lecterna/<room id>/.
std::optional<VenueTopicParts> ParseVenueTopic(std::string_view topic);

struct VenueCommandParse {
    int Status = 400;             // 0 when the command may run; else the status of the refusal
    std::string Why;              // the refusal's reason
    std::string Verb;             // "runorder/take", as the topic named it
    std::string IdJson = "null";  // the payload's "id" as JSON, echoed in the reply
    RemoteCommand Command;
};
// `verb` is the topic after cmd/; `room` is this station's.
VenueCommandParse ParseVenueCommand(std::string_view verb, std::string_view payload, std::string_view room);

// {"command": verb, "id": id, "status": status}
std::string VenueReply(const std::string& idJson, int status, std::string_view verb);

// The state document with "room" and "name" added.
std::string VenueState(const std::string& stateJson, std::string_view room, std::string_view name);

// Every room this station has heard of, from lecterna/+/status and lecterna/+/state.
class VenueRooms {
public:
    // False when the message was dropped (too many rooms, too large, not JSON): the caller
    // logs it.
    bool Status(const std::string& room, std::string_view payload);
    bool State(const std::string& room, std::string_view payload);
    void Clear() { FRooms.clear(); }
    std::size_t Size() const { return FRooms.size(); }

    // {"connected":…, "connection":…, "room":…, "rooms":[{"name","online","room","state"}…]}
    std::string Document(std::string_view ownRoom, std::string_view connection, bool connected) const;

private:
    struct Room {
        bool Online = false;
        std::string Name;
        std::string StateJson;  // as published; empty until one came
    };
    Room* Find(const std::string& room);
    std::map<std::string, Room> FRooms;
};

}  // namespace lecterna
