// OSC datagrams of any bytes from an allowed or a refused sender, through the whole dispatch
// (allow-list, bundle check, liblo's decoder, the verbs, the command surface). Nothing may
// crash; a dropped packet leaves the slot empty, a refused sender is always dropped, and only
// an accepted command leaves one there.
#include "OscDispatch.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "CommandRig.h"

namespace {

using namespace lecterna;

struct Show : test::CommandRig {
    Show() {
        presets[4].ID = u"Chair";
        runOrder.RunOrderList = {"4", "9", "x"};
        cycle.StartComms(false);
        dispatch.SetAllowList(OscAllowList::Parse("127.0.0.1, 10.0.0.0/8, ::1").List);
        dispatch.SetCommandListener([this](const QString& what, const QString&) {
            accepted = what.endsWith(QLatin1String("(accepted)"));
            ++commandsHeard;
        });
    }
    std::int64_t now = 0;
    OscDispatch dispatch{commands, [this] { return now; }};
    bool accepted = false;
    int commandsHeard = 0;
};

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Show show;
    static const bool quiet = [] {
        qInstallMessageHandler(Quiet);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    static const char* const kSenders[] = {"127.0.0.1", "10.1.2.3", "127.0.0.2", "192.0.2.1", "::1", "::ffff:10.0.0.1"};
    const char* senderText = kSenders[data[0] % 6];
    const bool allowed = data[0] % 6 != 2 && data[0] % 6 != 3;
    const OscSender sender{*ParseIpAddress(senderText), QString::fromLatin1(senderText)};
    show.now += 7;
    show.cycle.SetPendingCommand(StandCommand::None);
    const int heardBefore = show.commandsHeard;
    show.accepted = false;

    const OscDrop drop = show.dispatch.Handle(data + 1, size - 1, sender);
    show.dispatch.FlushLog();

    if (!allowed && drop != OscDrop::NotAllowed) std::abort();
    if (allowed && drop == OscDrop::NotAllowed) std::abort();
    const bool pending = show.cycle.PendingCommand() != StandCommand::None;
    if (drop != OscDrop::None && (pending || show.commandsHeard != heardBefore)) std::abort();
    if (drop == OscDrop::None && show.commandsHeard != heardBefore + 1) std::abort();
    if (pending != show.accepted) std::abort();
    return 0;
}
