// One request in, one answer or one command out. Nothing here blocks, reads a file or waits
// for the user-interface thread: the page is compiled in, the state document is handed in.
#include "remote/RemoteApi.h"

#include "remote/OscAllowList.h"
#include "remote/RemoteCommandJson.h"
#include "remote/RemoteToken.h"
#include "remote/SteadyClock.h"
#include "shell/CoreLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lecterna {
namespace {

// Content type shared by every JSON answer, including the stored state and venue documents that
// Api sends as they are.
constexpr char kJson[] = "application/json; charset=utf-8";

using Json = nlohmann::json;

// Compact JSON that browsers must not store. With ensure_ascii false, non-ASCII text stays as
// UTF-8, and the replace handler turns invalid UTF-8 in a string into the replacement character
// rather than throwing while the reply is built.
RemoteReply JsonReply(int status, const Json& value) {
    RemoteReply reply;
    reply.Status = status;
    reply.ContentType = kJson;
    reply.Body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    reply.Headers = {{"Cache-Control", "no-store"}};
    return reply;
}

// Refusals go through this, so each rejected request leaves one Info line in the Remote area.
void Note(const std::string& line) { CoreLog(CoreLogArea::Remote, line, CoreLogLevel::Info); }

// Lowers ASCII only: bytes outside A–Z, UTF-8 bytes among them, pass through unchanged, so the
// result never depends on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Value of one hex digit in either case; -1 marks any other byte, and PercentDecode takes that as
// a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "host", "host:port", "[v6]" or "[v6]:port" without the port; nothing when malformed.
std::optional<std::string_view> HostName(std::string_view host) {
    // No Host text gives nothing here; HostAnswered deals with an empty Host before it calls this.
    if (host.empty()) return std::nullopt;
    // Bracketed form: "[::1]:8080" finds close at 4, rest ":8080", and gives "::1". "[::1]x" is
    // refused because only ':' may follow the bracket.
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
        return host.substr(1, close - 1);
    }
    // "example.com:80" has one colon and gives "example.com"; "::1" has a second colon and gives
    // nothing.
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos && host.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;  // a bare IPv6 address must come in brackets
    // With no colon, substr(0, npos) keeps the whole text.
    return host.substr(0, colon);
}

}  // namespace

// Each %XX becomes one byte, and '+' stays '+'. Example: "/a%2Fb" gives "/a/b". Any '%' without
// two hex digits after it makes the whole result nothing: "%4" and "%zz" both fail.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Positions past the end count as -1, so a '%' at the end of the text is a broken escape,
        // not an out-of-range read.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++i then moves past the second.
        i += 2;
    }
    return out;
}

// Pairs are split on '&' and keys are compared after decoding; the first matching pair decides.
// "a=1&token=ab%20c" gives "ab c". A bare "token" gives an empty string, and "token=%zz" gives
// nothing without looking at later pairs.
std::optional<std::string> QueryParameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // After the last pair the query becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::optional<std::string> key = PercentDecode(pair.substr(0, eq));
        // A pair whose key has a broken escape is skipped, not fatal.
        if (!key || *key != name) continue;
        if (eq == std::string_view::npos) return std::string();
        return PercentDecode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

// Text for the status line; any status not listed gets "Unknown".
const char* RemoteReasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        break;
    }
    return "Unknown";
}

RemoteReply RemoteErrorReply(int status, std::string_view why) { return JsonReply(status, Json{{"error", why}}); }

// Only Accepted becomes 202 {"accepted":true}. 404 and 409 carry RemoteOutcomeError's text as the
// error.
RemoteReply RemoteCommandReply(RequestOutcome outcome) {
    const int status = RemoteOutcomeStatus(outcome);
    if (status == 202) return JsonReply(202, Json{{"accepted", true}});
    return RemoteErrorReply(status, RemoteOutcomeError(outcome));
}

// A null clock falls back to SteadyClockMs. A test can pass its own to drive the failure limiter's
// timing.
RemoteApi::RemoteApi(std::function<std::int64_t()> steadyMs) : FNow(steadyMs ? std::move(steadyMs) : SteadyClockMs) {}

void RemoteApi::SetTokens(std::string control, std::string view) {
    FControlToken = std::move(control);
    FViewToken = std::move(view);
}

// Replaces the whole list. Names are lowered and their trailing dots removed, so "Stage-PC." and
// "stage-pc" are stored alike; a name made only of dots is dropped.
void RemoteApi::SetHostNames(std::vector<std::string> names) {
    FHostNames.clear();
    for (std::string& name : names) {
        std::string lower = LowerText(name);
        while (!lower.empty() && lower.back() == '.') lower.pop_back();
        if (!lower.empty()) FHostNames.push_back(std::move(lower));
    }
}

// Only the pointer is swapped. The document already being sent from an earlier pointer stays alive
// through its shared ownership.
void RemoteApi::SetState(std::shared_ptr<const std::string> stateJson) { FState = std::move(stateJson); }

// Example: "Stage-PC.:8080" gives the name "Stage-PC.", then "stage-pc", which must be in
// FHostNames. Whatever ParseIpAddress accepts is answered without the list.
bool RemoteApi::HostAnswered(std::string_view host) const {
    if (host.empty()) return true;
    const std::optional<std::string_view> name = HostName(host);
    // Malformed Host text, or "[]" or ":80" with an empty name, is refused.
    if (!name || name->empty()) return false;
    if (ParseIpAddress(*name)) return true;
    std::string lower = LowerText(*name);
    // One trailing dot is removed to match SetHostNames. "." becomes empty, which is neither
    // "localhost" nor in the list, because that list never holds an empty name.
    if (lower.back() == '.') lower.pop_back();
    if (lower == "localhost") return true;
    return std::find(FHostNames.begin(), FHostNames.end(), lower) != FHostNames.end();
}

// A header starting with "Bearer " is the only source when present: the query token is then
// ignored, even if the header's token is wrong. Spaces around the header's token are trimmed.
std::variant<RemoteAccess, RemoteReply> RemoteApi::CheckToken(const RemoteRequest& request, std::string_view query) {
    static constexpr std::string_view kBearer = "Bearer ";
    std::string offered;
    if (std::string_view(request.Authorization).starts_with(kBearer)) {
        std::string_view rest = std::string_view(request.Authorization).substr(kBearer.size());
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
        offered = rest;
    } else if (const std::optional<std::string> fromQuery = QueryParameter(query, "token")) {
        offered = *fromQuery;
    }
    // A right token is never refused, whatever a hostile page sent from the same address.
    if (!FControlToken.empty() && RemoteTokensMatch(FControlToken, offered)) return RemoteAccess::Control;
    if (!FViewToken.empty() && RemoteTokensMatch(FViewToken, offered)) return RemoteAccess::View;
    // Only failures reach the limiter. A blocked peer gets 429 without a new failure being
    // counted.
    const std::int64_t now = FNow();
    if (FLimiter.Blocked(request.Peer, now)) return RemoteErrorReply(429, "too many failed attempts; try again later");
    // When NoteFailure returns true, one extra line is logged for this peer.
    if (FLimiter.NoteFailure(request.Peer, now))
        CoreLog(CoreLogArea::Remote,
                request.Peer + " failed the token too often; its wrong tokens are refused for a while");
    Note(request.Peer + " " + request.Method + " refused: no valid token");
    return RemoteErrorReply(401, "a valid token is needed");
}

// Order matters: body size, then Host, then target shape, then routing. So an oversized body gets
// 413 even for a page or a bad host.
RemoteDecision RemoteApi::Handle(const RemoteRequest& request) {
    if (request.Body.size() > kRemoteMaxBody) return RemoteErrorReply(413, "the body is over 4 KiB");
    if (!HostAnswered(request.Host)) {
        Note(request.Peer + " refused: Host \"" + request.Host.substr(0, 80) + "\" is not this machine's");
        return RemoteErrorReply(421, "this server does not answer to that host name");
    }
    const std::string_view target = request.Target;
    if (target.empty() || target.front() != '/') return RemoteErrorReply(400, "not a request target");
    const std::size_t mark = target.find('?');
    // Only the path is decoded here. The query stays raw so that QueryParameter decodes each key
    // and value separately.
    const std::optional<std::string> path = PercentDecode(target.substr(0, mark));
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    // A '#' anywhere is refused. Routing uses the decoded path, so "/%61pi/state" reaches Api as
    // "/api/state".
    if (!path || target.find('#') != std::string_view::npos) return RemoteErrorReply(400, "not a request target");
    if (path->starts_with("/api/")) return Api(request, *path, query);
    // Outside /api/ only GET and HEAD are answered; both get the same reply.
    if (request.Method != "GET" && request.Method != "HEAD") return RemoteErrorReply(405, "only GET here");
    return Page(*path, false);
}

// The token is checked before the path is looked at, so even an unknown /api/ path without a token
// gets 401, not 404.
RemoteDecision RemoteApi::Api(const RemoteRequest& request, std::string_view path, std::string_view query) {
    const std::variant<RemoteAccess, RemoteReply> access = CheckToken(request, query);
    if (const auto* refusal = std::get_if<RemoteReply>(&access)) return *refusal;
    const std::string& method = request.Method;
    const bool get = method == "GET" || method == "HEAD";
    if (path == "/api/state") {
        if (!get) return RemoteErrorReply(405, "use GET");
        RemoteReply reply;
        reply.ContentType = kJson;
        // Without any state set, the answer is "{}".
        reply.Body = FState ? *FState : std::string("{}");
        reply.Headers = {{"Cache-Control", "no-store"}};
        return reply;
    }
    if (path == "/api/access") {
        if (!get) return RemoteErrorReply(405, "use GET");
        return JsonReply(
            200, Json{{"access", std::get<RemoteAccess>(access) == RemoteAccess::Control ? "control" : "view"}});
    }
    if (path == "/api/venue") {
        if (!get) return RemoteErrorReply(405, "use GET");
        RemoteReply reply;
        reply.ContentType = kJson;
        // Without a venue document, the answer is a fixed document saying there is no connection
        // and no rooms.
        reply.Body =
            FVenue ? *FVenue : std::string("{\"connected\":false,\"connection\":\"off\",\"room\":\"\",\"rooms\":[]}");
        reply.Headers = {{"Cache-Control", "no-store"}};
        return reply;
    }
    static constexpr std::string_view kCommands[] = {"/api/runorder/take", "/api/runorder/next", "/api/preset/take",
                                                     "/api/abort", "/api/venue/command"};
    // Any other /api/ path is looked up among the page files under /api/: a file found for a
    // non-GET gets 405, and a missing one gets 404.
    if (std::find(std::begin(kCommands), std::end(kCommands), path) == std::end(kCommands)) {
        RemoteReply page = Page(path, true);
        if (page.Status == 200 && !get) return RemoteErrorReply(405, "use GET");
        if (page.Status == 404) return RemoteErrorReply(404, "no such request");
        return page;
    }
    // The method is checked before access, so a view link's GET on a command path sees 405, and
    // its POST sees 403.
    if (method != "POST") return RemoteErrorReply(405, "use POST");
    if (std::get<RemoteAccess>(access) != RemoteAccess::Control) {
        Note(request.Peer + " " + std::string(path) + " refused: a view link may only watch");
        return RemoteErrorReply(403, "this link may only watch");
    }
    if (path == "/api/venue/command") return VenueCommand(request);
    return Command(request, path);
}

// The body must be a JSON object with string "room" and "command"; other fields are ignored. An
// empty body fails the parse and gets "malformed JSON". The command text goes on as Verb without
// being checked here.
RemoteDecision RemoteApi::VenueCommand(const RemoteRequest& request) {
    const Json object = Json::parse(request.Body, nullptr, false);
    if (object.is_discarded()) return RemoteErrorReply(400, "malformed JSON");
    if (!object.is_object()) return RemoteErrorReply(400, "the body must be a JSON object");
    const auto room = object.find("room");
    const auto command = object.find("command");
    if (room == object.end() || !room->is_string()) return RemoteErrorReply(400, "\"room\" must be a string");
    if (command == object.end() || !command->is_string()) return RemoteErrorReply(400, "\"command\" must be a string");
    return VenueCommandRequest{room->get<std::string>(), command->get<std::string>(), request.Peer};
}

// An empty or all-whitespace body counts as {}, so a POST to /api/abort needs no body.
RemoteDecision RemoteApi::Command(const RemoteRequest& request, std::string_view path) {
    Json object = Json::object();
    const bool blank = std::all_of(request.Body.begin(), request.Body.end(),
                                   [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (!blank) {
        object = Json::parse(request.Body, nullptr, false);
        if (object.is_discarded()) return RemoteErrorReply(400, "malformed JSON");
        if (!object.is_object()) return RemoteErrorReply(400, "the body must be a JSON object");
    }
    // Removing "/api/" turns "/api/preset/take" into the verb "preset/take".
    RemoteCommandFields fields = ReadRemoteCommandFields(path.substr(std::string_view("/api/").size()), object);
    // The refusal keeps its own status: 400 for wrong fields, 404 for an unknown verb.
    if (!fields.Command) return RemoteErrorReply(fields.Status, fields.Why);
    RemoteCommand command = std::move(*fields.Command);
    return RemoteCommandRequest{std::move(command), request.Peer};
}

// Linear scan; the first file with exactly this path wins. The underApi check means a file under
// /api/ is only served through Api, after a token, and never through Handle's open page route.
RemoteReply RemoteApi::Page(std::string_view path, bool underApi) const {
    for (const RemotePageFile& file : FPages) {
        if (file.Path != path || file.Path.starts_with("/api/") != underApi) continue;
        RemoteReply reply;
        reply.ContentType = file.Type;
        reply.Body = file.Body;
        // The token may arrive in the page's address: it must not travel on as a referrer,
        // and the page may talk to nothing but this server.
        reply.Headers = {
            {"Cache-Control", "no-cache"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy",
             "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; frame-ancestors 'none'"}};
        return reply;
    }
    return RemoteErrorReply(404, "not found");
}

// The path must be exactly "/api/events" before any '?'. It is not percent-decoded, so
// "/api%2Fevents" gets 404.
std::variant<RemoteAccess, RemoteReply> RemoteApi::CheckUpgrade(const RemoteRequest& request) {
    if (!HostAnswered(request.Host)) {
        Note(request.Peer + " WebSocket refused: Host \"" + request.Host.substr(0, 80) + "\" is not this machine's");
        return RemoteErrorReply(421, "this server does not answer to that host name");
    }
    const std::string_view target = request.Target;
    const std::size_t mark = target.find('?');
    if (target.substr(0, mark) != "/api/events") return RemoteErrorReply(404, "no such place");
    // A page from another site must not ride on a token the browser happens to hold.
    if (!request.Origin.empty() && !request.Host.empty()) {
        const std::size_t scheme = request.Origin.find("://");
        const std::string_view authority =
            scheme == std::string::npos ? std::string_view() : std::string_view(request.Origin).substr(scheme + 3);
        if (LowerText(authority) != LowerText(request.Host)) {
            Note(request.Peer + " WebSocket refused: origin does not match host");
            return RemoteErrorReply(403, "origin does not match host");
        }
    }
    // Access then comes from CheckToken, so the Bearer header or the target's "token" parameter
    // opens it, and failures count toward the same limit.
    return CheckToken(request, mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
}

}  // namespace lecterna
