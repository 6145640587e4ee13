// The remote's HTTP rules without a socket: the host names answered, the two links' tokens and
// the limit on wrong ones, the body limit, every request of the API with its answers through
// the command surface, malformed bodies, and the page's files.
#include "remote/RemoteApi.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CommandRig.h"
#include "remote/StateDocument.h"

namespace lecterna {
namespace {

using Json = nlohmann::json;

// Control token. The tests below show it must match exactly: one character fewer or one extra
// gives 401.
constexpr char kToken[] = "Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4";
// View token. It may read state and access but gets 403 on every command.
constexpr char kViewToken[] = "dmlld3ZpZXd2aWV3dmlld3ZpZXd2aWV3";

// The page table handed to the API. The bodies are short markers, and the openapi entry is served
// only with a token.
const RemotePageFile kPages[] = {
    {"/", "text/html; charset=utf-8", "<title>Lecterna remote</title>"},
    {"/remote.js", "text/javascript; charset=utf-8", "//"},
    {"/remote.css", "text/css; charset=utf-8", "/**/"},
    {"/api/openapi.yaml", "application/yaml; charset=utf-8", "openapi: 3.1.0"},
};

// Presets in slots 4 and 9 are named, and the run order lists those slots. Entry 2 therefore
// appears in the state as preset 10, Keynote, and only two presets are named. The state document
// is serialised once here from the snapshot, so later state replies show the construction-time
// values.
class RemoteApiTest : public ::testing::Test, protected test::CommandRig {
protected:
    RemoteApiTest() {
        presets[4].ID = u"Chair";
        presets[9].ID = u"Keynote";
        runOrder.RunOrderList = {"4", "9"};
        cycle.StartComms(false);
        api.SetTokens(kToken, kViewToken);
        api.SetHostNames({"stage-pc", "Remote.Venue.Lan"});
        api.SetPages(kPages);
        api.SetState(std::make_shared<const std::string>(StateToJson(commands.Snapshot())));
    }

    // As the program does it: the rules first, then a command through the command surface.
    RemoteReply Send(const std::string& method, const std::string& target, const std::string& body = {},
                     const std::string& auth = std::string("Bearer ") + kToken, const std::string& peer = "192.0.2.7",
                     const std::string& host = "192.0.2.1:8420") {
        // The fields are method, target, Host, Origin (left empty here), Authorization, body and
        // peer address.
        RemoteRequest request{method, target, host, {}, auth, body, peer};
        // Refusals, state and page files come back as a finished reply. Only a request that passed
        // every rule comes back as a command, which is run against the command surface and turned
        // into its reply.
        RemoteDecision decision = api.Handle(request);
        if (auto* reply = std::get_if<RemoteReply>(&decision)) return *reply;
        const auto& command = std::get<RemoteCommandRequest>(decision);
        const RequestOutcome outcome = RunRemoteCommand(command.Command, commands);
        // Only commands that passed the rules are recorded, as the peer followed by the command's
        // description.
        heard.push_back(command.Peer + ": " + DescribeRemoteCommand(command.Command));
        return RemoteCommandReply(outcome);
    }
    // Parsing with exceptions off turns a non-JSON body into a discarded value, so comparisons
    // with it fail instead of throwing.
    static Json Body(const RemoteReply& reply) { return Json::parse(reply.Body, nullptr, false); }

    // This is the clock the API reads. The throttling test moves it by 60'001 to end a block.
    std::int64_t now = 1000;
    // Declared after now, so the lambda only ever reads an initialised value.
    RemoteApi api{[this] { return now; }};
    std::vector<std::string> heard;
};

// The token is taken from a Bearer header or from a token parameter anywhere in the query. The
// parameter is percent-decoded before comparing. Any other scheme, an empty value, a near miss or
// a broken escape gives 401, not 400.
TEST_F(RemoteApiTest, TheTokenComesAsABearerOrInTheQueryAndNothingElseWill) {
    struct Case {
        std::string target, auth;
        int status;
    };
    const Case cases[] = {
        {"/api/state", std::string("Bearer ") + kToken, 200},
        {std::string("/api/state?token=") + kToken, "", 200},
        {std::string("/api/state?x=1&token=") + kToken + "&y", "", 200},
        {"/api/state?token=Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV%34", "", 200},  // an escape is decoded
        {"/api/state", "", 401},
        {"/api/state", "Bearer wrong", 401},
        {"/api/state", std::string("Basic ") + kToken, 401},
        {"/api/state?token=", "", 401},
        {std::string("/api/state?token=") + std::string(kToken).substr(1), "", 401},
        {std::string("/api/state?token=") + kToken + "x", "", 401},
        {"/api/state?token=%zz", "", 401},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send("GET", c.target, {}, c.auth, "192.0.2.1").Status, c.status) << c.target << " " << c.auth;
    }
}

TEST_F(RemoteApiTest, WrongTokensAreThrottledPerAddressButARightOneIsNeverRefused) {
    // Ten wrong tokens from one address each get 401, and the eleventh gets 429.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope").Status, 401);
    // A hostile page in the same browser keeps sending wrong ones...
    EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope").Status, 429);
    // A request with no token at all is also refused with 429 while blocked, and nothing becomes
    // pending.
    EXPECT_EQ(Send("POST", "/api/abort", {}, "").Status, 429);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    // ...and the stage manager's right token still gets through, Abort included.
    EXPECT_EQ(Send("GET", "/api/state").Status, 200);
    EXPECT_EQ(Send("POST", "/api/abort").Status, 202);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    // Another address is not held up, and the block ends.
    EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope", "192.0.2.8").Status, 401);
    // Moving the clock past the block makes a wrong token draw the ordinary 401 again.
    now += 60'001;
    EXPECT_EQ(Send("GET", "/api/state", {}, "Bearer nope").Status, 401);
}

TEST_F(RemoteApiTest, TheViewLinkReadsEverythingAndMovesNothing) {
    const std::string view = std::string("Bearer ") + kViewToken;
    EXPECT_EQ(Send("GET", "/api/state", {}, view).Status, 200);
    EXPECT_EQ(Send("GET", std::string("/api/state?token=") + kViewToken, {}, "").Status, 200);
    // The access endpoint tells the two links apart: "view" for this token, "control" for the
    // default one.
    EXPECT_EQ(Body(Send("GET", "/api/access", {}, view)), Json({{"access", "view"}}));
    EXPECT_EQ(Body(Send("GET", "/api/access")), Json({{"access", "control"}}));
    for (const char* target : {"/api/runorder/take", "/api/runorder/next", "/api/preset/take", "/api/abort"}) {
        const RemoteReply reply = Send("POST", target, "{\"preset\": 5}", view);
        EXPECT_EQ(reply.Status, 403) << target;
        EXPECT_EQ(Body(reply), Json({{"error", "this link may only watch"}})) << target;
    }
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    EXPECT_TRUE(heard.empty());
    // The view token opens nothing once it is gone, and an empty one never.
    api.SetTokens(kToken, "");
    EXPECT_EQ(Send("GET", "/api/state", {}, view).Status, 401);
    EXPECT_EQ(Send("GET", "/api/state?token=", {}, "").Status, 401);
}

TEST_F(RemoteApiTest, OnlyTheMachinesOwnNamesAreAnswered) {
    struct Case {
        std::string host;
        bool answered;
    };
    // IP literals are answered, IPv6 only in brackets, as are localhost in any case with or
    // without a trailing dot and the configured names in any case. A name that only ends with, or
    // contains, a configured name or address is refused with 421.
    const Case cases[] = {
        {"", true},  // no Host at all: not a browser
        {"192.0.2.1:8420", true},
        {"127.0.0.1", true},
        {"[::1]:8420", true},
        {"[2001:db8::7]", true},
        {"localhost:8420", true},
        {"LOCALHOST.", true},
        {"stage-pc:8420", true},
        {"remote.venue.lan", true},
        {"rebind.attacker.example:8420", false},
        {"stage-pc.attacker.example", false},
        {"192.0.2.1.nip.io", false},
        {"::1", false},  // an IPv6 address comes in brackets
        {"[::1", false},
        {":8420", false},
    };
    for (const Case& c : cases) {
        const RemoteReply page = Send("GET", "/", {}, "", "192.0.2.7", c.host);
        const RemoteReply state = Send("GET", "/api/state", {}, std::string("Bearer ") + kToken, "192.0.2.7", c.host);
        EXPECT_EQ(page.Status, c.answered ? 200 : 421) << c.host;
        EXPECT_EQ(state.Status, c.answered ? 200 : 421) << c.host;
    }
    // A refused Host stops a command before it runs, so nothing becomes pending.
    EXPECT_EQ(Send("POST", "/api/abort", {}, std::string("Bearer ") + kToken, "192.0.2.7", "evil.example").Status, 421);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(RemoteApiTest, BodiesOverFourKibibytesAreRefusedBeforeAnythingElse) {
    // The prefix is 11 characters. Adding 4100 spaces and the closing brace makes 4112 bytes, over
    // the 4096 limit.
    const std::string big = "{\"entry\": 1" + std::string(4100, ' ') + "}";
    EXPECT_EQ(Send("POST", "/api/runorder/take", big).Status, 413);
    // Refused for size even without a token, so the size is checked before authorisation.
    EXPECT_EQ(Send("POST", "/api/runorder/take", big, "").Status, 413);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
    // 11 + 4084 + 1 = 4096, exactly the limit, which is still accepted.
    const std::string fits = "{\"entry\": 1" + std::string(4096 - 12, ' ') + "}";
    ASSERT_EQ(fits.size(), 4096u);
    EXPECT_EQ(Send("POST", "/api/runorder/take", fits).Status, 202);
}

TEST_F(RemoteApiTest, EachCommandAnswersAsTheContractSays) {
    struct Case {
        std::string target, body;
        int status;
        StandCommand pending;
    };
    // The run order has two entries, so entry 3 gives 404, and 2.0 counts as the whole number 2.
    // Preset 10 is Keynote in slot 9, while 501 and an unknown name give 404. Next from position 1
    // also leaves a RunOrderTake pending.
    const Case cases[] = {
        {"/api/runorder/take", "{\"entry\": 2}", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "{}", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "{\"entry\": 2.0}", 202, StandCommand::RunOrderTake},
        {"/api/runorder/take", "{\"entry\": 3}", 404, StandCommand::None},
        {"/api/runorder/next", "", 202, StandCommand::RunOrderTake},
        {"/api/preset/take", "{\"preset\": 10}", 202, StandCommand::DatabaseTake},
        {"/api/preset/take", "{\"name\": \"Chair\"}", 202, StandCommand::DatabaseTake},
        {"/api/preset/take", "{\"preset\": 501}", 404, StandCommand::None},
        {"/api/preset/take", "{\"name\": \"Nobody\"}", 404, StandCommand::None},
        {"/api/abort", "", 202, StandCommand::Abort},
    };
    for (const Case& c : cases) {
        // Pending command and position are reset before each case, so every case starts from the
        // same state.
        cycle.SetPendingCommand(StandCommand::None);
        runOrder.RunOrderPosition = 1;
        const RemoteReply reply = Send("POST", c.target, c.body);
        EXPECT_EQ(reply.Status, c.status) << c.target << " " << c.body;
        EXPECT_EQ(cycle.PendingCommand(), c.pending) << c.target << " " << c.body;
        EXPECT_EQ(reply.ContentType, "application/json; charset=utf-8");
        if (c.status == 202) {
            EXPECT_EQ(Body(reply), Json({{"accepted", true}}));
        } else {
            EXPECT_FALSE(Body(reply).value("error", std::string()).empty());
        }
    }
    // Chair sits in slot 4, so taking it by name leaves row 5.
    EXPECT_EQ(database.DatabaseRow, 5);  // the name's preset, last taken by name
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "192.0.2.7: take run order entry 2");
}

TEST_F(RemoteApiTest, NextPastTheLastEntryIs404) {
    // Position 2 is the last of the two entries, so there is nothing to move to.
    runOrder.RunOrderPosition = 2;
    EXPECT_EQ(Send("POST", "/api/runorder/next").Status, 404);
}

TEST_F(RemoteApiTest, MalformedRequestsAre400AndChangeNothing) {
    // The cases cover truncated JSON, a non-object, and entries that are strings, fractions, too
    // large or null. They also cover preset takes with neither field, both fields or wrong types,
    // non-JSON bodies where no body is needed, and a name that is not valid UTF-8.
    const std::string bodies[][2] = {
        {"/api/runorder/take", "{\"entry\": "},
        {"/api/runorder/take", "[1]"},
        {"/api/runorder/take", "{\"entry\": \"2\"}"},
        {"/api/runorder/take", "{\"entry\": 1.5}"},
        {"/api/runorder/take", "{\"entry\": 1e300}"},
        {"/api/runorder/take", "{\"entry\": 9999999999}"},
        {"/api/runorder/take", "{\"entry\": null}"},
        {"/api/preset/take", "{}"},
        {"/api/preset/take", "{\"preset\": 1, \"name\": \"Chair\"}"},
        {"/api/preset/take", "{\"name\": 5}"},
        {"/api/preset/take", "{\"preset\": true}"},
        {"/api/abort", "not json"},
        {"/api/runorder/next", "\"text\""},
        {"/api/preset/take", "{\"name\": \"\xff\xfe\"}"},
        {"/api/preset/take", std::string("{\"name\": \"a\0b\"}", 15)},
    };
    for (const auto& [target, body] : bodies) {
        const RemoteReply reply = Send("POST", target, body);
        EXPECT_EQ(reply.Status, 400) << target << " " << body;
        EXPECT_FALSE(Body(reply).value("error", std::string()).empty()) << body;
    }
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(RemoteApiTest, WrongMethodsAndUnknownPathsAreRefused) {
    EXPECT_EQ(Send("GET", "/api/abort").Status, 405);
    EXPECT_EQ(Send("POST", "/api/state").Status, 405);
    EXPECT_EQ(Send("POST", "/api/openapi.yaml").Status, 405);
    EXPECT_EQ(Send("DELETE", "/api/runorder/take").Status, 405);
    EXPECT_EQ(Send("GET", "/api/nothing").Status, 404);
    // An unknown path is reported only to a holder of the token. Without it the reply is 401.
    EXPECT_EQ(Send("GET", "/api/nothing", {}, "").Status, 401);  // the token before anything is told
    EXPECT_EQ(Send("POST", "/", "x").Status, 405);
    // An absolute-form target and a broken escape in the path are both malformed and give 400.
    EXPECT_EQ(Send("GET", "http://elsewhere/api/state").Status, 400);
    EXPECT_EQ(Send("GET", "/api/st%zzate").Status, 400);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::None);
}

TEST_F(RemoteApiTest, ARefusedCommandIs409) {
    // While an Abort is pending, a take is refused with 409 and the Abort stays. A second abort is
    // still accepted.
    cycle.SetPendingCommand(StandCommand::Abort);
    EXPECT_EQ(Send("POST", "/api/preset/take", "{\"preset\": 10}").Status, 409);
    EXPECT_EQ(cycle.PendingCommand(), StandCommand::Abort);
    EXPECT_EQ(Send("POST", "/api/abort").Status, 202);
}

TEST_F(RemoteApiTest, TheStateCarriesEveryField) {
    const Json state = Body(Send("GET", "/api/state"));
    EXPECT_TRUE(state["online"].get<bool>());
    EXPECT_EQ(state["stands"].size(), 8u);
    // Stand numbers start at 1. The stands have not reported yet, so heights are 0 and each stand
    // is offline.
    EXPECT_EQ(state["stands"][0], Json({{"stand", 1}, {"actual", 0}, {"target", 0}, {"online", false}}));
    EXPECT_EQ(state["runOrder"]["current"], 1);
    // Entry 2 holds slot "9" and shows as preset 10, one above the slot.
    EXPECT_EQ(state["runOrder"]["entries"][1], Json({{"entry", 2}, {"preset", 10}, {"name", "Keynote"}}));
    EXPECT_EQ(state["presets"].size(), 2u);
    EXPECT_EQ(state["speaker"], "");
}

TEST_F(RemoteApiTest, TheStateDocumentKeepsItsBytesAndSurvivesBadText) {
    ShowState state;
    state.Speaker = "M\xc3\xbcller \"Q\"";
    state.Online = true;
    state.Stands = {{1, 45, 50, true}};
    state.CurrentEntry = 1;
    state.Entries = {{1, 3, "Chair"}};
    state.Presets = {{3, "Chair"}};
    // The keys come out sorted, quotes in the speaker are escaped, and the UTF-8 bytes are written
    // unchanged.
    EXPECT_EQ(StateToJson(state),
              "{\"online\":true,\"presets\":[{\"name\":\"Chair\",\"preset\":3}],\"runOrder\":{\"current\":1,"
              "\"entries\":[{\"entry\":1,\"name\":\"Chair\",\"preset\":3}]},\"speaker\":\"M\xc3\xbcller \\\"Q\\\"\","
              "\"stands\":[{\"actual\":45,\"online\":true,\"stand\":1,\"target\":50}]}");
    state.Speaker = "caf\xe9";  // a legacy code page's byte, not UTF-8
    // The stray byte becomes the replacement character instead of making serialisation fail.
    EXPECT_EQ(Json::parse(StateToJson(state))["speaker"], "caf\xef\xbf\xbd");
}

TEST_F(RemoteApiTest, ThePageComesFromTheProgramAndNothingElseIsServed) {
    const RemoteReply page = Send("GET", "/", {}, "");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.ContentType, "text/html; charset=utf-8");
    EXPECT_NE(page.Body.find("Lecterna remote"), std::string::npos);
    EXPECT_EQ(Send("GET", "/remote.js", {}, "").Status, 200);
    EXPECT_EQ(Send("HEAD", "/remote.css", {}, "").Status, 200);
    // Only the paths in kPages are served without a token. Traversal paths, escaped or not, and
    // other files all get something other than 200.
    for (const char* target :
         {"/etc/passwd", "/../../etc/passwd", "/%2e%2e/standlift.ini", "/remote.token", "/api/openapi.yaml"}) {
        EXPECT_NE(Send("GET", target, {}, "").Status, 200) << target;
    }
    // The API's description is behind the token like the rest of /api/.
    EXPECT_EQ(Send("GET", "/api/openapi.yaml").Status, 200);
    EXPECT_EQ(Send("GET", "/openapi.yaml", {}, "").Status, 404);
}

TEST_F(RemoteApiTest, TheWebSocketIsOpenedOnlyForAValidTokenTheRightPathAndItsOwnOrigin) {
    // This maps the result to the refusal's status, or to 1 for a control link and 2 for a view
    // link.
    auto upgrade = [this](const std::string& target, const std::string& origin,
                          const std::string& host = "192.0.2.1:8420", const std::string& peer = "192.0.2.9") {
        const auto check = api.CheckUpgrade({"GET", target, host, origin, {}, {}, peer});
        if (const auto* refusal = std::get_if<RemoteReply>(&check)) return refusal->Status;
        return std::get<RemoteAccess>(check) == RemoteAccess::Control ? 1 : 2;
    };
    const std::string events = std::string("/api/events?token=") + kToken;
    // With no Origin, or an Origin matching the request's own host, the upgrade is allowed. A
    // foreign Origin gets 403, another path 404, and an unknown Host 421.
    EXPECT_EQ(upgrade(events, ""), 1);
    EXPECT_EQ(upgrade(events, "http://192.0.2.1:8420"), 1);
    EXPECT_EQ(upgrade(std::string("/api/events?token=") + kViewToken, ""), 2);
    EXPECT_EQ(upgrade("/api/events", ""), 401);
    EXPECT_EQ(upgrade("/api/events?token=nope", ""), 401);
    EXPECT_EQ(upgrade(events, "http://attacker.example"), 403);
    EXPECT_EQ(upgrade(std::string("/api/other?token=") + kToken, ""), 404);
    EXPECT_EQ(upgrade(events, "", "attacker.example"), 421);
}

TEST(RemoteQuery, ParametersArePercentDecodedAndBrokenEscapesFindNothing) {
    EXPECT_EQ(QueryParameter("token=abc", "token"), "abc");
    // Names are percent-decoded as well as values, so an escaped name still matches. A name with
    // no '=' gives an empty value, and a longer name such as "tokens" does not match.
    EXPECT_EQ(QueryParameter("a=1&token=a%2Db", "token"), "a-b");
    EXPECT_EQ(QueryParameter("tok%65n=x", "token"), "x");
    EXPECT_EQ(QueryParameter("token", "token"), "");
    EXPECT_EQ(QueryParameter("tokens=x", "token"), std::nullopt);
    // A truncated escape gives no value at all, just like an empty query.
    EXPECT_EQ(QueryParameter("token=%4", "token"), std::nullopt);
    EXPECT_EQ(QueryParameter("", "token"), std::nullopt);
    EXPECT_EQ(PercentDecode("/a%20b"), "/a b");
    // A lone percent sign or a non-hex digit after it makes the whole decode fail.
    EXPECT_EQ(PercentDecode("%"), std::nullopt);
    EXPECT_EQ(PercentDecode("%g0"), std::nullopt);
}

}  // namespace
}  // namespace lecterna
