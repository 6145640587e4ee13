/*
 * Turns one received OSC datagram into at most one show command. Handle checks the sender against
 * the allow-list, refuses bundles, decodes a copy of the bytes with liblo, copies out the int32
 * and string arguments, and passes the address and arguments to MapOscMessage. A mapped command
 * runs through RunOscCommand on the ShowCommands given at construction, and its description and
 * outcome go to the log and the command listener. Every drop and command line passes FLog's
 * per-kind throttle, timed by FNow, and FlushLog later writes how many lines of each kind were
 * held back.
 */
#include "OscDispatch.h"

#include "RemoteLog.h"
#include "command/ShowCommands.h"
#include "remote/OscCommand.h"

#include <QElapsedTimer>

#include <lo/lo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace lecterna {
namespace {

// A steady millisecond clock that starts on its first call; it is the default for FNow when the
// constructor gets no clock.
std::int64_t SteadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Maps liblo's deserialise error code to the reason logged for a malformed datagram; any code not
// listed reads as "not OSC".
const char* LibloError(int code) {
    switch (code) {
    case LO_ENOPATH:
    case LO_EINVALIDPATH:
        return "no valid address";
    case LO_ENOTYPE:
        return "no type tags";
    case LO_EINVALIDTYPE:
    case LO_EBADTYPE:
        return "a bad type tag";
    case LO_EINVALIDARG:
    case LO_ESIZE:
        return "an argument does not fit the packet";
    case LO_ETERM:
    case LO_EPAD:
        return "a string without its end or padding";
    default:
        return "not OSC";
    }
}

// Deleter that lets a unique_ptr free the decoded message on every return path of Handle.
struct MessageFree {
    void operator()(lo_message m) const { lo_message_free(m); }
};

}  // namespace

// An empty steadyMs falls back to SteadyMs, so a caller may supply its own clock.
OscDispatch::OscDispatch(ShowCommands& commands, std::function<std::int64_t()> steadyMs)
    : FCommands(commands), FNow(steadyMs ? std::move(steadyMs) : SteadyMs) {}

// Writes the line only when the throttle admits another line of this kind now, but always returns
// why, so Handle's result never depends on the log.
OscDrop OscDispatch::Drop(OscDrop why, const char* kind, const OscSender& sender, const QString& detail) {
    if (FLog.Admit(kind, FNow())) qCInfo(lcRemote).noquote() << "OSC from" << sender.Text << "dropped:" << detail;
    return why;
}

OscDrop OscDispatch::Handle(const void* data, std::size_t size, const OscSender& sender) {
    // The sender is judged before any byte of the packet is looked at.
    if (!FAllow.Allows(sender.Address))
        return Drop(OscDrop::NotAllowed, "not allowed", sender, QStringLiteral("the sender is not in OSC Allow"));
    static constexpr char kBundle[] = "#bundle";
    // sizeof kBundle counts the closing NUL, so all eight bytes "#bundle\0" must match; a packet
    // shorter than eight bytes is never taken for a bundle.
    if (size >= sizeof kBundle && std::memcmp(data, kBundle, sizeof kBundle) == 0)
        return Drop(OscDrop::Bundle, "bundle", sender, QStringLiteral("a bundle (send single messages)"));
    // liblo decodes in place and converts byte order there: it gets a copy.
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    int result = 0;
    const std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree> message(
        size == 0 ? nullptr : lo_message_deserialise(bytes.data(), bytes.size(), &result));
    if (!message)
        return Drop(OscDrop::Malformed, "malformed", sender,
                    QStringLiteral("malformed, %1").arg(QLatin1String(LibloError(result))));
    // The address is read from the copied bytes; a null path is treated as the empty address
    // below.
    const char* path = lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size()));
    const char* types = lo_message_get_types(message.get());
    lo_arg** argv = lo_message_get_argv(message.get());
    const int argc = lo_message_get_argc(message.get());
    std::vector<OscArgument> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        OscArgument a;
        // types holds one tag per argument, in the same order as argv.
        a.Type = types[i];
        // liblo's arguments lie in the packet at OSC's four-byte alignment, not at lo_arg's
        // eight: they are read as bytes, never through the union.
        const char* value = reinterpret_cast<const char*>(argv[i]);
        // Only int32 and string arguments carry a value; any other tag keeps just its Type, and
        // MapOscMessage judges it.
        if (a.Type == LO_INT32) std::memcpy(&a.Int, value, sizeof a.Int);
        if (a.Type == LO_STRING) a.Text = value;
        arguments.push_back(std::move(a));
    }
    const QString address = QString::fromUtf8(path != nullptr ? path : "");
    const OscMapping mapping = MapOscMessage(path != nullptr ? path : "", arguments);
    // A refusal becomes one of two drop kinds, each with its own throttle; the logged address is
    // cut to 80 characters.
    if (const auto* refusal = std::get_if<OscRefusal>(&mapping)) {
        const bool unknown = refusal->UnknownAddress;
        return Drop(unknown ? OscDrop::UnknownAddress : OscDrop::WrongArguments,
                    unknown ? "unknown address" : "wrong arguments", sender,
                    address.left(80) + ": " + QString::fromStdString(refusal->Why));
    }
    // The mapping is not a refusal, so it holds a command.
    const OscCommand& command = std::get<OscCommand>(mapping);
    const RequestOutcome outcome = RunOscCommand(command, FCommands);
    // A name may be as long as the packet: the log and the window show its start.
    const QString what = QString::fromStdString(DescribeOscCommand(command)).left(120);
    if (FLog.Admit("command", FNow()))
        qCInfo(lcRemote).noquote() << "OSC from" << sender.Text << what
                                   << "(" + QLatin1String(RequestOutcomeText(outcome)) + ")";
    // The listener hears every mapped command with its outcome text, even when the throttle kept
    // the log line back.
    if (FOnCommand) FOnCommand(what + " (" + QLatin1String(RequestOutcomeText(outcome)) + ")", sender.Text);
    return OscDrop::None;
}

// Returns true while the throttle still holds lines, so the caller knows to flush again later.
bool OscDispatch::FlushLog() {
    for (const LogThrottle::Held& held : FLog.Flush(FNow()))
        qCInfo(lcRemote).noquote() << "OSC:" << held.Count << "more lines of the kind"
                                   << QString::fromStdString("\"" + held.Kind + "\"") << "not written";
    return FLog.Holding();
}

}  // namespace lecterna
