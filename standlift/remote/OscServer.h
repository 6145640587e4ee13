// OSC over UDP on the network thread: datagrams from the socket go through the core's
// OscDispatch (the allow-list before anything is read, oscpack's decoder, the verbs), and
// the commands they name go on to the user-interface thread through `RunCommands`.
// Feedback to a desk (/lecterna/speaker string, /lecterna/stand/<n> int32 actual, int32
// target) is sent from the same socket, for what has changed, at most ten times a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/ShowState.h"
#include "remote/OscAllowList.h"
#include "remote/OscDispatch.h"

namespace lecterna {

class NetworkThread;

struct OscServerLinks {
    // On the network thread: the commands one datagram named, in order, and its sender.
    std::function<void(std::vector<RemoteCommand> commands, std::string sender)> RunCommands;
};

class OscServer {
public:
    OscServer(NetworkThread& thread, OscServerLinks links);
    // Closes the socket and waits until the network thread has.
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // Listens on UDP `port` of `address` (every IPv4 address when empty). Port 0: nothing
    // is received, the socket only sends feedback. False, with the reason in `error` and the
    // log, when the address is not one or the port is taken.
    bool Start(const std::string& address, int port, std::string* error);
    int Port() const { return FPort; }
    bool Receiving() const { return FReceiving; }

    void SetAllowList(OscAllowList list);
    // Where feedback goes; none stops it. The first send after a new target carries
    // everything.
    void SetFeedbackTarget(std::optional<OscTarget> target);
    // The show as it is now: the desk hears what changed within the interval.
    void PublishState(const ShowState& state);
    int FeedbackSent() const { return FSent; }

    static constexpr std::chrono::milliseconds kMinFeedbackInterval{100};

    struct Shared;

private:
    NetworkThread& FThread;
    std::shared_ptr<Shared> FShared;
    int FPort = 0;
    bool FReceiving = false;
    std::atomic<int>& FSent;
};

}  // namespace lecterna
