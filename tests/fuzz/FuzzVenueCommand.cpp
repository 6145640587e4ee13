// A command payload as a venue broker delivers it on lecterna/<room>/cmd/<verb>: any verb, any
// bytes. Nothing may crash; a refusal is 400 or 404 and its reply is JSON naming that status;
// a command that passes is carried out through the command surface, which answers it, and
// only an accepted one leaves the slot filled.
#include "venue/VenueMessages.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "CommandRig.h"

namespace {

using namespace lecterna;

struct Show : test::CommandRig {
    Show() {
        presets[4].ID = u"Chair";
        runOrder.RunOrderList = {"4", "9", "x"};
        cycle.StartComms(false);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Show show;
    if (size < 1) return 0;
    static const char* const kVerbs[] = {"runorder/take", "runorder/next", "preset/take", "abort", "dance", ""};
    const std::string verb = kVerbs[data[0] % 6];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const VenueCommandParse parse = ParseVenueCommand(verb, payload, "hall-b");
    if (parse.Status != 0) {
        if (parse.Status != 400 && parse.Status != 404) std::abort();
        const auto reply = nlohmann::json::parse(VenueReply(parse.IdJson, parse.Status, parse.Verb), nullptr, false);
        if (reply.is_discarded() || reply["status"] != parse.Status) std::abort();
        return 0;
    }
    show.cycle.SetPendingCommand(StandCommand::None);
    const RequestOutcome outcome = RunRemoteCommand(parse.Command, show.commands);
    const bool pending = show.cycle.PendingCommand() != StandCommand::None;
    if (pending != (outcome == RequestOutcome::Accepted)) std::abort();
    return 0;
}
