// The remote's HTTP rules on arbitrary requests: any method, target, host, token and body.
// Nothing may crash, every answer is one of the contract's, an /api/ answer is JSON, a view
// link never gets a command through, and the slot only holds a command after an accepted one.
#include "remote/RemoteApi.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "CommandRig.h"
#include "shell/CoreLog.h"

namespace {

using namespace lecterna;

// The control and view link tokens handed to the api; token kinds 1 and 2 send them as Bearer
// headers, so authorised paths are reached without the fuzzer guessing either.
constexpr char kToken[] = "Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4";
constexpr char kViewToken[] = "dmlld3ZpZXd2aWV3dmlld3ZpZXd2aWV3";
const RemotePageFile kPages[] = {{"/", "text/html; charset=utf-8", "<html></html>"},
                                 {"/api/openapi.yaml", "application/yaml; charset=utf-8", "openapi: 3.1.0"}};

// Built once as a static and kept between inputs, so whatever the api keeps from one request
// carries into the next.
struct Show : test::CommandRig {
    Show() {
        presets[4].ID = u"Chair";
        runOrder.RunOrderList = {"4", "9", "x"};
        cycle.StartComms(false);
        api.SetTokens(kToken, kViewToken);
        api.SetHostNames({"stage-pc"});
        api.SetPages(kPages);
        api.SetState(std::make_shared<const std::string>("{}"));
    }
    std::int64_t now = 0;
    // The api's clock reads now, which each input moves on by 1000.
    RemoteApi api{[this] { return now; }};
};

// Empty parts are kept: "a\n\nb" gives {"a", "", "b"}, and text without the separator, empty text
// included, gives one part.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Show show;
    static const bool quiet = [] {
        SetCoreLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    // The first two bytes pick method, token and peer; fewer leave nothing to pick with.
    if (size < 2) return 0;
    static const char* const kMethods[] = {"GET", "POST", "HEAD", "PUT", "OTHER"};
    const std::string method = kMethods[data[0] % 5];
    // Values 0 and 3 both fall to the fuzzed third line as the Authorization header.
    const int tokenKind = data[1] & 3;  // none of ours, control, view
    const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data + 2), size - 2), '\n');
    auto part = [&parts](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    RemoteRequest request;
    request.Method = method;
    request.Target = part(0);
    request.Host = part(1);
    request.Authorization = tokenKind == 1   ? std::string("Bearer ") + kToken
                            : tokenKind == 2 ? std::string("Bearer ") + kViewToken
                                             : part(2);
    for (std::size_t i = 3; i < parts.size(); ++i) request.Body += (i > 3 ? "\n" : "") + parts[i];
    request.Peer = "192.0.2." + std::to_string(data[1] >> 2);
    show.now += 1000;

    // Cleared first, so the slot checks at the end see only what this request left.
    show.cycle.SetPendingCommand(StandCommand::None);
    RemoteDecision decision = show.api.Handle(request);
    RemoteReply reply;
    if (auto* answer = std::get_if<RemoteReply>(&decision)) {
        reply = *answer;
    } else {
        // Only a control link's POST under /api/ becomes a command.
        if (tokenKind == 2 || method != "POST") std::abort();
        reply = RemoteCommandReply(RunRemoteCommand(std::get<RemoteCommandRequest>(decision).Command, show.commands));
    }
    static const std::set<int> kStatuses = {200, 202, 400, 401, 403, 404, 405, 409, 413, 421, 429};
    if (kStatuses.count(reply.Status) == 0) std::abort();
    // Parsing with exceptions off returns a discarded value on bad JSON rather than throwing.
    if (reply.ContentType.starts_with("application/json") &&
        nlohmann::json::parse(reply.Body, nullptr, false).is_discarded())
        std::abort();
    // The slot holds a command exactly when the reply is 202, accepted.
    if (reply.Status != 202 && show.cycle.PendingCommand() != StandCommand::None) std::abort();
    if (reply.Status == 202 && show.cycle.PendingCommand() == StandCommand::None) std::abort();
    return 0;
}
