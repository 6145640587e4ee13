// The web remote's server on Boost.Beast: HTTP and the /api/events WebSocket on one port, in
// the network thread. Each connection has a strand and reads one request at a time under
// the limits below; a complete request goes to the core's RemoteApi, and a command on to the
// user-interface thread through `RunCommand`, whose answer comes back to the connection.
// State changes reach the WebSocket clients at most ten times a second, one write in flight
// per client, and a client that does not read is dropped rather than buffered.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "remote/RemoteApi.h"

namespace lecterna {

class NetworkThread;

struct RemoteServerLinks {
    // On the network thread: a command that passed every rule. `answer` may be called from
    // any thread, once; when the connection has gone meanwhile, the answer is dropped.
    std::function<void(RemoteCommandRequest request, std::function<void(RemoteReply)> answer)> RunCommand;
    // On the network thread: a command of the venue view for another room; `answer` as above.
    // None: such commands are answered 503.
    std::function<void(VenueCommandRequest request, std::function<void(RemoteReply)> answer)> VenueCommand;
    // On the network thread: the number of WebSocket clients changed.
    std::function<void(int clients)> ClientsChanged;
};

struct RemoteServerLimits {
    std::size_t MaxConnections = 200;
    std::size_t MaxConnectionsPerAddress = 64;
    std::size_t MaxClients = 100;  // WebSocket clients
    std::size_t MaxClientBacklog = 1 << 20;
    std::size_t MaxFrame = 4096;  // an incoming WebSocket message
    std::chrono::milliseconds HeaderTime{10'000};
    std::chrono::milliseconds BodyTime{10'000};
    std::chrono::milliseconds IdleTime{30'000};
    std::chrono::milliseconds WriteTime{10'000};
    std::chrono::milliseconds MinBroadcastInterval{100};
};

class RemoteServer {
public:
    RemoteServer(NetworkThread& thread, RemoteServerLinks links, std::span<const RemotePageFile> pages,
                 RemoteServerLimits limits = {});
    // Closes the listener and every connection, and waits until the network thread has.
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Listens on `address` (every address when empty) and `port` (0: any free one). False,
    // with the reason in `error` and the log, when the address is not one or the port is
    // taken.
    bool Start(const std::string& address, std::uint16_t port, std::string* error);
    std::uint16_t Port() const { return FPort; }
    int ClientCount() const;

    // These take effect on the network thread, in the order they are called, before any
    // request that arrives after the call.
    void SetTokens(std::string control, std::string view);
    void SetHostNames(std::vector<std::string> names);
    // The show's state document: GET /api/state answers it from now on, WebSocket clients
    // hear of it within the broadcast interval.
    void PublishState(std::string stateJson);
    // The venue view's document: GET /api/venue answers it, WebSocket clients hear of it as
    // {"tag": "venue", "payload": …} within the broadcast interval.
    void PublishVenue(std::string venueJson);
    // A message for every WebSocket client now, such as {"tag": "venueReply", …}.
    void Broadcast(std::string message);

    struct Shared;

private:
    NetworkThread& FThread;
    std::shared_ptr<Shared> FShared;
    std::uint16_t FPort = 0;
};

}  // namespace lecterna
