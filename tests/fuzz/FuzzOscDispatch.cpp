// OSC datagrams of any bytes from an allowed or a refused sender, through the whole dispatch
// (allow-list, oscpack's decoder, bundles, the verbs) and on through the command surface.
// Nothing may crash; a refused sender names no command and is always dropped, and a dropped
// packet names no command after the point where it failed.
#include "remote/OscDispatch.h"

#include <cstdint>
#include <cstdlib>

#include "CommandRig.h"
#include "shell/CoreLog.h"

namespace {

using namespace lecterna;

struct Show : test::CommandRig {
    Show() {
        presets[4].ID = u"Chair";
        runOrder.RunOrderList = {"4", "9", "x"};
        cycle.StartComms(false);
        dispatch.SetAllowList(OscAllowList::Parse("127.0.0.1, 10.0.0.0/8, ::1").List);
    }
    std::int64_t now = 0;
    OscDispatch dispatch{[this] { return now; }, [] { return 0xE000'0000'0000'0000ULL; }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Show show;
    static const bool quiet = [] {
        SetCoreLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    static const char* const kSenders[] = {"127.0.0.1", "10.1.2.3", "127.0.0.2", "192.0.2.1", "::1", "::ffff:10.0.0.1"};
    const char* senderText = kSenders[data[0] % 6];
    const bool allowed = data[0] % 6 != 2 && data[0] % 6 != 3;
    const OscSender sender{*ParseIpAddress(senderText), senderText};
    show.now += 7;
    std::vector<RemoteCommand> commands;
    const OscDrop drop = show.dispatch.Handle(data + 1, size - 1, sender, commands);
    show.dispatch.FlushLog();
    if (!allowed && (drop != OscDrop::NotAllowed || !commands.empty())) std::abort();
    if (allowed && drop == OscDrop::NotAllowed) std::abort();
    if (drop == OscDrop::None && size - 1 < 8) std::abort();  // no message is shorter than 8 bytes
    for (const RemoteCommand& command : commands) {
        show.cycle.SetPendingCommand(StandCommand::None);
        const RequestOutcome outcome = RunRemoteCommand(command, show.commands);
        const bool pending = show.cycle.PendingCommand() != StandCommand::None;
        if (pending != (outcome == RequestOutcome::Accepted)) std::abort();
    }
    return 0;
}
