// One OSC datagram in, at most one command out, without a socket: the sender is checked
// against the allow-list before anything of the packet is read, a bundle is refused whole
// (liblo would hold a future-dated one in a queue of its own), the message is decoded by
// liblo, and its address and arguments become a command of the show's command surface.
// Everything dropped is logged under lecterna.remote with the sender, a few lines of each
// kind per second: a flood is counted, not written out line by line.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "remote/LogThrottle.h"
#include "remote/OscAllowList.h"

namespace lecterna {

class ShowCommands;

struct OscSender {
    IpAddress Address;
    QString Text;  // "192.0.2.7:53000", as the log shows it
};

enum class OscDrop { None, NotAllowed, Bundle, Malformed, UnknownAddress, WrongArguments };

class OscDispatch {
public:
    OscDispatch(ShowCommands& commands, std::function<std::int64_t()> steadyMs = nullptr);

    void SetAllowList(OscAllowList list) { FAllow = std::move(list); }
    const OscAllowList& AllowList() const { return FAllow; }

    // What became of the datagram: OscDrop::None when it named a command (accepted or
    // refused by the command surface).
    OscDrop Handle(const void* data, std::size_t size, const OscSender& sender);

    // Told of every command with its sender, whatever the command surface said.
    void SetCommandListener(std::function<void(const QString& what, const QString& sender)> listener) {
        FOnCommand = std::move(listener);
    }

    // Writes the counts of lines held back whose window has ended; true while more wait.
    bool FlushLog();

private:
    OscDrop Drop(OscDrop why, const char* kind, const OscSender& sender, const QString& detail);

    ShowCommands& FCommands;
    std::function<std::int64_t()> FNow;
    OscAllowList FAllow;
    LogThrottle FLog;
    std::function<void(const QString&, const QString&)> FOnCommand;
};

}  // namespace lecterna
