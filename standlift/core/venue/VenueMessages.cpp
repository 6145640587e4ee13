/*
 * Turns the venue's broker messages into values and back without any network code. Topics are
 * built and split under the "lecterna" root. A command's payload is checked step by step into a
 * VenueCommandParse, and any refusal leaves a status and reason for the reply. VenueReply and
 * VenueState build outgoing JSON. VenueRooms collects the status and state messages heard for
 * other rooms, with capped room count and state size, and renders them as one view document.
 */
#include "venue/VenueMessages.h"

#include "remote/RemoteCommandJson.h"
#include "venue/VenueSettings.h"

#include <nlohmann/json.hpp>

namespace lecterna {
namespace {

using Json = nlohmann::json;

// Compact output; the replace handler turns invalid UTF-8 in strings into U+FFFD instead of
// throwing.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// For example ("hall-a", "cmd/abort") gives "lecterna/hall-a/cmd/abort".
std::string VenueTopic(std::string_view room, std::string_view leaf) {
    return std::string(kVenueTopicRoot) + "/" + std::string(room) + "/" + std::string(leaf);
}

// Only the first segment after the root is the room, and the leaf keeps any further slashes:
// "lecterna/hall-a/cmd/abort" gives room "hall-a" and leaf "cmd/abort". A room failing
// IsVenueRoomId, including an empty one, gives nothing.
std::optional<VenueTopicParts> ParseVenueTopic(std::string_view topic) {
    const std::string root = std::string(kVenueTopicRoot) + "/";
    if (!topic.starts_with(root)) return std::nullopt;
    topic.remove_prefix(root.size());
    const std::size_t slash = topic.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view room = topic.substr(0, slash);
    if (!IsVenueRoomId(room)) return std::nullopt;
    return VenueTopicParts{std::string(room), std::string(topic.substr(slash + 1))};
}

VenueCommandParse ParseVenueCommand(std::string_view verb, std::string_view payload, std::string_view room) {
    VenueCommandParse parse;
    // The verb is cut to 40 bytes before any check, so even a refusal echoes it.
    parse.Verb = std::string(verb.substr(0, 40));
    // Checked before parsing; the refusal keeps the default status 400.
    if (payload.size() > kVenueMaxCommandPayload) {
        parse.Why = "the payload is over 4 KiB";
        return parse;
    }
    Json object = Json::object();
    // A payload of only whitespace counts as an empty object.
    const bool blank = payload.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blank) {
        object = Json::parse(payload, nullptr, false);
        if (object.is_discarded()) {
            parse.Why = "malformed JSON";
            return parse;
        }
        if (!object.is_object()) {
            parse.Why = "the payload must be a JSON object";
            return parse;
        }
    }
    if (object.contains("id")) {
        const Json& id = object["id"];
        // IdJson is the dumped JSON, so a string id keeps its quotes and an integer stays a number
        // in the reply.
        if (!(id.is_string() || id.is_number_integer()) || (id.is_string() && id.get<std::string>().size() > 128)) {
            parse.Why = "\"id\" must be a string of at most 128 bytes or an integer";
            return parse;
        }
        parse.IdJson = Dump(id);
    }
    // "room" is optional, but when present it must be a string equal to this station's room.
    if (object.contains("room") && !(object["room"].is_string() && object["room"].get<std::string>() == room)) {
        parse.Why = "the command names another room";
        return parse;
    }
    RemoteCommandFields fields = ReadRemoteCommandFields(verb, object);
    if (!fields.Command) {
        // The status of the refusal comes from the remote command reader, not from this function.
        parse.Status = fields.Status;
        parse.Why = std::move(fields.Why);
        return parse;
    }
    parse.Command = std::move(*fields.Command);
    parse.Status = 0;
    return parse;
}

std::string VenueReply(const std::string& idJson, int status, std::string_view verb) {
    Json reply = {{"command", verb}, {"status", status}};
    // An id that does not parse as JSON is sent as null.
    reply["id"] = Json::parse(idJson, nullptr, false);
    if (reply["id"].is_discarded()) reply["id"] = nullptr;
    return Dump(reply);
}

std::string VenueState(const std::string& stateJson, std::string_view room, std::string_view name) {
    Json state = Json::parse(stateJson, nullptr, false);
    // A state that is not a JSON object is replaced by an empty one, so the result holds only
    // "room" and "name".
    if (!state.is_object()) state = Json::object();
    state["room"] = room;
    state["name"] = name.empty() ? room : name;
    return Dump(state);
}

// Known rooms are always found; a new entry is made only while fewer than kVenueMaxRooms exist.
// The pointer stays valid because map nodes do not move.
VenueRooms::Room* VenueRooms::Find(const std::string& room) {
    const auto found = FRooms.find(room);
    if (found != FRooms.end()) return &found->second;
    if (FRooms.size() >= kVenueMaxRooms) return nullptr;
    return &FRooms[room];
}

bool VenueRooms::Status(const std::string& room, std::string_view payload) {
    // A retained status cleared by an empty payload: the room is gone from the venue.
    if (payload.empty()) {
        FRooms.erase(room);
        return true;
    }
    // Only the exact payloads "online" and "offline" are accepted.
    if (payload != "online" && payload != "offline") return false;
    Room* entry = Find(room);
    if (entry == nullptr) return false;
    entry->Online = payload == "online";
    return true;
}

bool VenueRooms::State(const std::string& room, std::string_view payload) {
    // The size is checked before parsing, and the payload is stored as received.
    if (payload.size() > kVenueMaxStatePayload) return false;
    const Json state = Json::parse(payload, nullptr, false);
    if (!state.is_object()) return false;
    Room* entry = Find(room);
    if (entry == nullptr) return false;
    entry->StateJson = std::string(payload);
    const auto name = state.find("name");
    // A missing or non-string name leaves Name empty; a longer one is cut to 120 bytes.
    entry->Name = name != state.end() && name->is_string() ? name->get<std::string>().substr(0, 120) : std::string();
    return true;
}

std::string VenueRooms::Document(std::string_view ownRoom, std::string_view connection, bool connected) const {
    // Each state went in as checked JSON: it is placed as it came, not parsed again.
    std::string rooms = "[";
    // The rooms come out in room id order, because the map is ordered by key.
    for (const auto& [id, room] : FRooms) {
        // A comma goes before every entry but the first, found by the buffer holding more than
        // "[".
        if (rooms.size() > 1) rooms += ',';
        rooms += "{\"name\":" + Dump(room.Name.empty() ? id : room.Name) +
                 ",\"online\":" + (room.Online ? "true" : "false") + ",\"room\":" + Dump(id) +
                 ",\"state\":" + (room.StateJson.empty() ? std::string("null") : room.StateJson) + "}";
    }
    rooms += "]";
    return "{\"connected\":" + std::string(connected ? "true" : "false") + ",\"connection\":" + Dump(connection) +
           ",\"room\":" + Dump(ownRoom) + ",\"rooms\":" + rooms + "}";
}

}  // namespace lecterna
