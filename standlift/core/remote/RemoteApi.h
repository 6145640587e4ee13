// The remote's HTTP rules without a socket: which names the server answers to, the two
// links' tokens and the limit on wrong ones, the page's files, the state document, and the
// JSON bodies that become remote commands. The network room hands every complete request
// here and writes back the answer; a command goes on to the command surface on the
// user-interface thread. So the rules are tested (and fuzzed) without the network.
// Used from one thread at a time (the network thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "remote/FailureLimiter.h"
#include "remote/RemoteCommand.h"

namespace lecterna {

inline constexpr std::size_t kRemoteMaxBody = 4096;
// The request line and every header together.
inline constexpr std::size_t kRemoteMaxHeader = 8192;
// Header fields in one request; a browser sends about twenty.
inline constexpr std::size_t kRemoteMaxHeaderFields = 64;

struct RemoteRequest {
    std::string Method;  // "GET", "POST", ...
    std::string Target;  // path and query as sent, e.g. "/api/state?token=..."
    std::string Host;    // the Host header; empty when none was sent
    std::string Origin;  // the Origin header; empty when none was sent
    std::string Authorization;
    std::string Body;
    std::string Peer;  // the sender's address, as the log shows it
};

struct RemoteReply {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;  // besides Content-Type
};

// A file of the page, compiled into the program.
struct RemotePageFile {
    std::string_view Path;  // "/", "/remote.js", ...
    std::string_view Type;  // "text/html; charset=utf-8"
    std::string_view Body;
};

enum class RemoteAccess { View, Control };

// A command that passed every rule: it goes on to the command surface.
struct RemoteCommandRequest {
    RemoteCommand Command;
    std::string Peer;
};

// A command from the venue view for another room: it goes to the venue's broker.
struct VenueCommandRequest {
    std::string Room;
    std::string Verb;  // "runorder/next", "abort", ...
    std::string Peer;
};

using RemoteDecision = std::variant<RemoteReply, RemoteCommandRequest, VenueCommandRequest>;

class RemoteApi {
public:
    explicit RemoteApi(std::function<std::int64_t()> steadyMs = nullptr);

    // The control link's token and the view link's; an empty one opens nothing.
    void SetTokens(std::string control, std::string view);
    // Host names answered besides IP addresses and "localhost": the machine's own names and
    // those the administrator adds. Compared without regard to case.
    void SetHostNames(std::vector<std::string> names);
    // The state document GET /api/state answers with, as it is now.
    void SetState(std::shared_ptr<const std::string> stateJson);
    // The venue view's document GET /api/venue answers with; none: this station has no venue.
    void SetVenue(std::shared_ptr<const std::string> venueJson) { FVenue = std::move(venueJson); }
    // The page's files; the table must outlive the API. Files under /api/ need a token.
    void SetPages(std::span<const RemotePageFile> pages) { FPages = pages; }

    RemoteDecision Handle(const RemoteRequest& request);

    // The upgrade of /api/events: its access when the WebSocket may be opened; otherwise
    // the answer that refuses it before any handshake.
    std::variant<RemoteAccess, RemoteReply> CheckUpgrade(const RemoteRequest& request);

    // A Host the server answers: none at all (not a browser), an IP address, "localhost", or
    // one of the names set. Anything else could be a rebinding site's own name.
    bool HostAnswered(std::string_view host) const;

private:
    // The link a token opens, or the refusal (401, or 429 for an address that keeps trying).
    std::variant<RemoteAccess, RemoteReply> CheckToken(const RemoteRequest& request, std::string_view query);
    RemoteDecision Api(const RemoteRequest& request, std::string_view path, std::string_view query);
    RemoteDecision Command(const RemoteRequest& request, std::string_view path);
    RemoteDecision VenueCommand(const RemoteRequest& request);
    RemoteReply Page(std::string_view path, bool underApi) const;

    std::function<std::int64_t()> FNow;
    std::string FControlToken;
    std::string FViewToken;
    std::vector<std::string> FHostNames;  // lower case
    std::shared_ptr<const std::string> FState;
    std::shared_ptr<const std::string> FVenue;
    std::span<const RemotePageFile> FPages;
    FailureLimiter FLimiter;
};

// The answer to a command the command surface has seen: 202, 404 or 409.
RemoteReply RemoteCommandReply(RequestOutcome outcome);
// A JSON answer {"error": why}.
RemoteReply RemoteErrorReply(int status, std::string_view why);

// The decoded value of the query's parameter `name` ("token"); nothing when it is absent or
// its escapes are broken.
std::optional<std::string> QueryParameter(std::string_view query, std::string_view name);
// Percent-decoding of a path or query part; nothing for a broken escape.
std::optional<std::string> PercentDecode(std::string_view text);

// The standard reason phrase of the statuses the server sends ("Not Found").
const char* RemoteReasonPhrase(int status);

}  // namespace lecterna
