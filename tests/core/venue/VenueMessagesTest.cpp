// The venue's messages without a broker: topics built and read back, each command payload as
// the command it names or the refusal with the status a reply carries (the id kept for the
// reply wherever it could be read), the reply and the retained state as JSON a controller can
// read whatever went in, and every room's status and state as the venue view keeps them, with
// its limits.
#include "venue/VenueMessages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lecterna {
namespace {

using Json = nlohmann::json;

// Parses or fails the test: every document these functions make must be JSON.
Json MustParse(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "not JSON: " << text;
    return value;
}

// ---- topics ------------------------------------------------------------------------------

TEST(VenueTopics, BuiltUnderTheRoomAndReadBack) {
    EXPECT_EQ(VenueTopic("hall-a", "status"), "lecterna/hall-a/status");
    EXPECT_EQ(VenueTopic("hall-b", "cmd/runorder/take"), "lecterna/hall-b/cmd/runorder/take");
    for (const char* leaf : {"status", "state", "reply", "cmd/abort", "cmd/preset/take"}) {
        const std::optional<VenueTopicParts> parts = ParseVenueTopic(VenueTopic("room-7", leaf));
        ASSERT_TRUE(parts.has_value()) << leaf;
        EXPECT_EQ(parts->Room, "room-7");
        EXPECT_EQ(parts->Leaf, leaf);
    }
}

TEST(VenueTopics, AnythingOutsideARoomIsNone) {
    const std::string tooLong = "lecterna/" + std::string(33, 'r') + "/status";
    for (const std::string& topic :
         {std::string("lecterna/hall-a"), std::string("lecterna/"), std::string("lecterna"),
          std::string("lecterna//status"), std::string("lecterna/Hall-A/status"), std::string("lecterna/hall_a/status"),
          std::string("lecterna/+/status"), std::string("lecterna/#"), std::string("other/hall-a/status"),
          std::string("lecternas/hall-a/status"), std::string("/lecterna/hall-a/status"),
          std::string("Lecterna/hall-a/status"), tooLong})
        EXPECT_FALSE(ParseVenueTopic(topic).has_value()) << topic;
}

// ---- commands ------------------------------------------------------------------------------

constexpr std::string_view kRoom = "hall-b";

struct CommandCase {
    const char* Name;
    std::string Verb;
    std::string Payload;
    int Status;                            // 0: may run
    std::optional<RemoteCommand> Command;  // when it may run
    std::string IdJson = "null";
};

RemoteCommand Take(std::optional<int> entry) { return {RemoteVerb::RunOrderTake, entry, {}}; }
RemoteCommand Next() { return {RemoteVerb::RunOrderNext, std::nullopt, {}}; }
RemoteCommand Preset(int n) { return {RemoteVerb::PresetTake, n, {}}; }
RemoteCommand Named(std::string name) { return {RemoteVerb::PresetTakeNamed, std::nullopt, std::move(name)}; }
RemoteCommand Abort() { return {RemoteVerb::Abort, std::nullopt, {}}; }

// A payload of exactly `size` bytes that is a valid command object.
std::string PaddedTake(std::size_t size) {
    const std::string head = "{\"entry\":2,\"pad\":\"";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

class VenueCommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(VenueCommandTable, GivesTheCommandOrTheRefusal) {
    const CommandCase& c = GetParam();
    const VenueCommandParse parse = ParseVenueCommand(c.Verb, c.Payload, kRoom);
    EXPECT_EQ(parse.Status, c.Status) << c.Name << ": " << parse.Why;
    if (c.Status == 0) {
        ASSERT_TRUE(c.Command.has_value());
        EXPECT_EQ(parse.Command, *c.Command) << c.Name;
        EXPECT_TRUE(parse.Why.empty()) << c.Name << ": " << parse.Why;
    } else {
        EXPECT_FALSE(parse.Why.empty()) << c.Name << ": refused without a reason";
    }
    EXPECT_EQ(parse.IdJson, c.IdJson) << c.Name;
    // Whatever came, the reply to it is JSON naming the verb and the status.
    const Json reply = MustParse(VenueReply(parse.IdJson, parse.Status == 0 ? 202 : parse.Status, parse.Verb));
    EXPECT_EQ(reply.value("command", std::string("?")), c.Verb.substr(0, 40)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, VenueCommandTable,
    ::testing::Values(
        CommandCase{"take the current entry", "runorder/take", "{}", 0, Take(std::nullopt)},
        CommandCase{"take with no payload at all", "runorder/take", "", 0, Take(std::nullopt)},
        CommandCase{"take with a blank payload", "runorder/take", " \r\n", 0, Take(std::nullopt)},
        CommandCase{"take entry 3", "runorder/take", "{\"entry\": 3}", 0, Take(3)},
        CommandCase{"take entry 3.0", "runorder/take", "{\"entry\": 3.0}", 0, Take(3)},
        CommandCase{"take entry 3.5", "runorder/take", "{\"entry\": 3.5}", 400, std::nullopt},
        CommandCase{"take entry \"3\"", "runorder/take", "{\"entry\": \"3\"}", 400, std::nullopt},
        CommandCase{"take entry true", "runorder/take", "{\"entry\": true}", 400, std::nullopt},
        CommandCase{"take entry null", "runorder/take", "{\"entry\": null}", 400, std::nullopt},
        CommandCase{"take entry [3]", "runorder/take", "{\"entry\": [3]}", 400, std::nullopt},
        CommandCase{"take entry past int", "runorder/take", "{\"entry\": 2147483648}", 400, std::nullopt},
        CommandCase{"take entry 1e300", "runorder/take", "{\"entry\": 1e300}", 400, std::nullopt},
        CommandCase{"next", "runorder/next", "{}", 0, Next()},
        CommandCase{"next, empty", "runorder/next", "", 0, Next()},
        CommandCase{"preset 12", "preset/take", "{\"preset\": 12}", 0, Preset(12)},
        CommandCase{"preset by name", "preset/take", "{\"name\": \"Zo\xc3\xab Lind\"}", 0, Named("Zo\xc3\xab Lind")},
        CommandCase{"preset, neither", "preset/take", "{}", 400, std::nullopt},
        CommandCase{"preset, both", "preset/take", "{\"preset\": 1, \"name\": \"Chair\"}", 400, std::nullopt},
        CommandCase{"preset \"12\"", "preset/take", "{\"preset\": \"12\"}", 400, std::nullopt},
        CommandCase{"preset name 5", "preset/take", "{\"name\": 5}", 400, std::nullopt},
        CommandCase{"abort", "abort", "{}", 0, Abort()}, CommandCase{"abort, empty", "abort", "", 0, Abort()},
        // Ids, echoed on the reply as they came.
        CommandCase{"string id", "abort", "{\"id\": \"desk-17\"}", 0, Abort(), "\"desk-17\""},
        CommandCase{"integer id", "runorder/take", "{\"id\": 42, \"entry\": 1}", 0, Take(1), "42"},
        CommandCase{"negative id", "runorder/next", "{\"id\": -7}", 0, Next(), "-7"},
        CommandCase{"id of 128 bytes", "abort", "{\"id\": \"" + std::string(128, 'i') + "\"}", 0, Abort(),
                    "\"" + std::string(128, 'i') + "\""},
        CommandCase{"id of 129 bytes", "abort", "{\"id\": \"" + std::string(129, 'i') + "\"}", 400, std::nullopt},
        CommandCase{"float id", "abort", "{\"id\": 4.5}", 400, std::nullopt},
        CommandCase{"array id", "abort", "{\"id\": [1]}", 400, std::nullopt},
        CommandCase{"object id", "abort", "{\"id\": {}}", 400, std::nullopt},
        CommandCase{"bool id", "abort", "{\"id\": true}", 400, std::nullopt},
        // The id is kept for the reply of a refusal after it was read.
        CommandCase{"bad entry, good id", "runorder/take", "{\"id\": \"q1\", \"entry\": \"x\"}", 400, std::nullopt,
                    "\"q1\""},
        CommandCase{"unknown verb, good id", "runorder/skip", "{\"id\": 9}", 404, std::nullopt, "9"},
        // Not JSON, not an object.
        CommandCase{"not JSON", "runorder/next", "next please", 400, std::nullopt},
        CommandCase{"cut short", "runorder/take", "{\"entry\": 1", 400, std::nullopt},
        CommandCase{"an array", "runorder/take", "[1]", 400, std::nullopt},
        CommandCase{"a number", "runorder/take", "3", 400, std::nullopt},
        CommandCase{"a string", "abort", "\"abort\"", 400, std::nullopt},
        CommandCase{"null", "abort", "null", 400, std::nullopt},
        CommandCase{"bad UTF-8", "preset/take", "{\"name\": \"\xff\xfe\"}", 400, std::nullopt},
        CommandCase{"trailing junk", "abort", "{} {}", 400, std::nullopt},
        // The size limit, at the edge and far past it.
        CommandCase{"4 KiB exactly", "runorder/take", PaddedTake(4096), 0, Take(2)},
        CommandCase{"4 KiB and one", "runorder/take", PaddedTake(4097), 400, std::nullopt},
        CommandCase{"1 MiB", "runorder/take", PaddedTake(1024 * 1024), 400, std::nullopt},
        // The room in the payload must be this one.
        CommandCase{"this room", "abort", "{\"room\": \"hall-b\"}", 0, Abort()},
        CommandCase{"another room", "abort", "{\"room\": \"hall-a\"}", 400, std::nullopt},
        CommandCase{"another room, with id", "runorder/next", "{\"room\": \"hall-a\", \"id\": \"x\"}", 400,
                    std::nullopt, "\"x\""},
        CommandCase{"room as a number", "abort", "{\"room\": 2}", 400, std::nullopt},
        CommandCase{"room null", "abort", "{\"room\": null}", 400, std::nullopt},
        // Verbs that are none.
        CommandCase{"unknown verb", "runorder/skip", "{}", 404, std::nullopt},
        CommandCase{"no verb", "", "{}", 404, std::nullopt},
        CommandCase{"upper case", "ABORT", "{}", 404, std::nullopt},
        CommandCase{"verb with a tail", "abort/now", "{}", 404, std::nullopt},
        CommandCase{"the HTTP path", "/api/abort", "{}", 404, std::nullopt}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

TEST(VenueCommand, ALongOrOddVerbStillGivesAReplyThatIsJson) {
    const std::string odd = std::string(39, 'a') + "\xc3\xa9\"\\\n" + std::string(2000, 'z');
    const VenueCommandParse parse = ParseVenueCommand(odd, "{\"id\":\"k\"}", kRoom);
    EXPECT_EQ(parse.Status, 404);
    EXPECT_LE(parse.Verb.size(), 40u);
    const Json reply = MustParse(VenueReply(parse.IdJson, parse.Status, parse.Verb));
    EXPECT_EQ(reply["status"], 404);
    EXPECT_EQ(reply["id"], "k");
}

// ---- reply and state -----------------------------------------------------------------------

TEST(VenueReplyDocument, CarriesTheIdAsItCameTheStatusAndTheCommand) {
    struct Case {
        std::string IdJson;
        Json Id;
    };
    for (const Case& c : {Case{"\"desk-1\"", "desk-1"}, Case{"42", 42}, Case{"null", nullptr},
                          Case{"\"quote \\\" inside\"", "quote \" inside"}, Case{"not json at all", nullptr}}) {
        for (const int status : {202, 400, 404, 409}) {
            const Json reply = MustParse(VenueReply(c.IdJson, status, "runorder/take"));
            EXPECT_EQ(reply["id"], c.Id) << c.IdJson;
            EXPECT_EQ(reply["status"], status);
            EXPECT_EQ(reply["command"], "runorder/take");
            EXPECT_EQ(reply.size(), 3u) << reply.dump();
        }
    }
}

TEST(VenueStateDocument, TheStateWithTheRoomAndItsName) {
    const std::string state =
        R"({"speaker":"2 : Chair","online":true,"stands":[{"stand":1,"actual":45,"target":45,"online":true}],)"
        R"("runOrder":{"current":2,"entries":[]},"presets":[]})";
    const Json named = MustParse(VenueState(state, "hall-a", "Hall A \xe2\x80\x93 east"));
    EXPECT_EQ(named["room"], "hall-a");
    EXPECT_EQ(named["name"], "Hall A \xe2\x80\x93 east");
    EXPECT_EQ(named["speaker"], "2 : Chair");
    EXPECT_EQ(named["stands"][0]["actual"], 45);
    EXPECT_EQ(named["runOrder"]["current"], 2);

    // Without a name the id stands in; a room or name the state carried is replaced.
    const Json unnamed = MustParse(VenueState(R"({"speaker":"x","room":"forged","name":"forged"})", "hall-a", ""));
    EXPECT_EQ(unnamed["room"], "hall-a");
    EXPECT_EQ(unnamed["name"], "hall-a");
    EXPECT_EQ(unnamed["speaker"], "x");

    // A state that is no object still makes a document that says which room it is.
    for (const char* broken : {"", "[1,2]", "not json"}) {
        const Json doc = MustParse(VenueState(broken, "hall-a", "A"));
        EXPECT_EQ(doc["room"], "hall-a") << broken;
        EXPECT_EQ(doc["name"], "A") << broken;
    }
}

// ---- every room ------------------------------------------------------------------------------

// The view's document, parsed, with its rooms by id.
struct View {
    Json Whole;
    std::map<std::string, Json> Rooms;
};

View ViewOf(const VenueRooms& rooms, std::string_view own = "hall-a", std::string_view words = "connected",
            bool connected = true) {
    View view;
    view.Whole = MustParse(rooms.Document(own, words, connected));
    for (const Json& room : view.Whole["rooms"]) view.Rooms[room["room"].get<std::string>()] = room;
    return view;
}

TEST(VenueRoomsView, StatusAndStateMakeOneRowEach) {
    VenueRooms rooms;
    EXPECT_TRUE(rooms.Status("hall-b", "online"));
    EXPECT_TRUE(rooms.State("hall-b", R"({"room":"hall-b","name":"Hall B","speaker":"1 : Chair","stands":[]})"));
    EXPECT_TRUE(rooms.Status("hall-c", "offline"));
    EXPECT_TRUE(rooms.State("hall-d", R"({"speaker":"no name here"})"));
    EXPECT_EQ(rooms.Size(), 3u);

    const View view = ViewOf(rooms, "hall-a", "connected to venue-broker:1883 as room hall-a", true);
    EXPECT_EQ(view.Whole["connected"], true);
    EXPECT_EQ(view.Whole["connection"], "connected to venue-broker:1883 as room hall-a");
    EXPECT_EQ(view.Whole["room"], "hall-a");
    ASSERT_EQ(view.Rooms.size(), 3u);
    EXPECT_EQ(view.Rooms.at("hall-b")["online"], true);
    EXPECT_EQ(view.Rooms.at("hall-b")["name"], "Hall B");
    EXPECT_EQ(view.Rooms.at("hall-b")["state"]["speaker"], "1 : Chair");
    EXPECT_EQ(view.Rooms.at("hall-c")["online"], false);
    EXPECT_TRUE(view.Rooms.at("hall-c")["state"].is_null());
    EXPECT_EQ(view.Rooms.at("hall-c")["name"], "hall-c");
    // A state without a name: the id is the name; a state alone does not say online.
    EXPECT_EQ(view.Rooms.at("hall-d")["name"], "hall-d");
    EXPECT_EQ(view.Rooms.at("hall-d")["online"], false);
}

TEST(VenueRoomsView, OfflineKeepsTheLastStateAndAClearedStatusRemovesTheRoom) {
    VenueRooms rooms;
    rooms.Status("hall-b", "online");
    rooms.State("hall-b", R"({"speaker":"3 : Panel"})");
    ASSERT_TRUE(rooms.Status("hall-b", "offline"));
    View view = ViewOf(rooms);
    EXPECT_EQ(view.Rooms.at("hall-b")["online"], false);
    EXPECT_EQ(view.Rooms.at("hall-b")["state"]["speaker"], "3 : Panel");

    ASSERT_TRUE(rooms.Status("hall-b", "online"));
    EXPECT_EQ(ViewOf(rooms).Rooms.at("hall-b")["online"], true);

    ASSERT_TRUE(rooms.Status("hall-b", ""));
    EXPECT_EQ(rooms.Size(), 0u);
    EXPECT_TRUE(ViewOf(rooms).Whole["rooms"].empty());
}

TEST(VenueRoomsView, MessagesThatAreNoneAreDroppedAndChangeNothing) {
    VenueRooms rooms;
    rooms.Status("hall-b", "online");
    rooms.State("hall-b", R"({"speaker":"kept"})");
    for (const char* status : {"up", "Online", "online\n", "1", "{\"online\":true}"})
        EXPECT_FALSE(rooms.Status("hall-b", status)) << status;
    const std::string tooLarge = "{\"pad\":\"" + std::string(kVenueMaxStatePayload, 'x') + "\"}";
    for (const std::string& state : {std::string("not json"), std::string("[1]"), std::string("\"s\""),
                                     std::string("{\"speaker\":"), std::string("{\"a\":\"\xff\"}"), tooLarge})
        EXPECT_FALSE(rooms.State("hall-b", state)) << state.substr(0, 40);
    EXPECT_FALSE(rooms.Status("hall-x", "maybe"));
    EXPECT_FALSE(rooms.State("hall-y", "nope"));

    const View view = ViewOf(rooms);
    ASSERT_EQ(view.Rooms.size(), 1u) << view.Whole.dump();
    EXPECT_EQ(view.Rooms.at("hall-b")["online"], true);
    EXPECT_EQ(view.Rooms.at("hall-b")["state"]["speaker"], "kept");
}

TEST(VenueRoomsView, AStateJustUnderTheLimitIsKept) {
    VenueRooms rooms;
    const std::string head = "{\"pad\":\"";
    const std::string state = head + std::string(kVenueMaxStatePayload - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(state.size(), kVenueMaxStatePayload);
    EXPECT_TRUE(rooms.State("hall-b", state));
    EXPECT_EQ(ViewOf(rooms).Rooms.at("hall-b")["state"]["pad"].get<std::string>().size(),
              kVenueMaxStatePayload - head.size() - 2);
}

TEST(VenueRoomsView, NoMoreRoomsThanTheLimitButThoseHeldStillChange) {
    VenueRooms rooms;
    for (std::size_t i = 0; i < kVenueMaxRooms; ++i)
        ASSERT_TRUE(rooms.Status("room-" + std::to_string(i), "online")) << i;
    EXPECT_EQ(rooms.Size(), kVenueMaxRooms);
    EXPECT_FALSE(rooms.Status("one-too-many", "online"));
    EXPECT_FALSE(rooms.State("one-too-many", "{}"));
    EXPECT_EQ(rooms.Size(), kVenueMaxRooms);
    EXPECT_TRUE(rooms.Status("room-0", "offline"));
    EXPECT_TRUE(rooms.State("room-1", R"({"speaker":"still"})"));
    const View view = ViewOf(rooms);
    EXPECT_EQ(view.Rooms.size(), kVenueMaxRooms);
    EXPECT_EQ(view.Rooms.count("one-too-many"), 0u);
    EXPECT_EQ(view.Rooms.at("room-0")["online"], false);
    EXPECT_EQ(view.Rooms.at("room-1")["state"]["speaker"], "still");

    // A room that leaves makes space for another.
    EXPECT_TRUE(rooms.Status("room-5", ""));
    EXPECT_TRUE(rooms.Status("one-too-many", "online"));
    rooms.Clear();
    EXPECT_EQ(rooms.Size(), 0u);
}

TEST(VenueRoomsView, TheDocumentIsJsonWhateverTheNamesAndWords) {
    VenueRooms rooms;
    // A name cut at its limit in the middle of a character, quotes, a line break, control
    // characters: the document must stay JSON.
    const std::string longName = std::string(119, 'n') + "\xc3\xa9" + "tail";
    rooms.State("hall-b", Json{{"name", longName}}.dump());
    rooms.State("hall-c", Json{{"name", "Quote \" back\\slash\nline\x01"}}.dump());
    rooms.State("hall-d", R"({"name": 7})");
    rooms.State("hall-e", "  {\"name\":\"spaced\"}  \n");
    const View view = ViewOf(rooms, "hall-a", "not connected: \"x\"\n", false);
    EXPECT_EQ(view.Whole["connected"], false);
    EXPECT_EQ(view.Whole["connection"], "not connected: \"x\"\n");
    ASSERT_EQ(view.Rooms.size(), 4u);
    EXPECT_LE(view.Rooms.at("hall-b")["name"].get<std::string>().size(), 124u);
    EXPECT_EQ(view.Rooms.at("hall-b")["name"].get<std::string>().substr(0, 119), std::string(119, 'n'));
    EXPECT_EQ(view.Rooms.at("hall-c")["name"], "Quote \" back\\slash\nline\x01");
    EXPECT_EQ(view.Rooms.at("hall-d")["name"], "hall-d");
    EXPECT_EQ(view.Rooms.at("hall-e")["name"], "spaced");
}

TEST(VenueRoomsView, NothingHeardIsAnEmptyList) {
    const VenueRooms rooms;
    const View view = ViewOf(rooms, "", "off", false);
    EXPECT_TRUE(view.Whole["rooms"].is_array());
    EXPECT_TRUE(view.Whole["rooms"].empty());
    EXPECT_EQ(view.Whole["room"], "");
    EXPECT_EQ(view.Whole["connection"], "off");
}

}  // namespace
}  // namespace lecterna
