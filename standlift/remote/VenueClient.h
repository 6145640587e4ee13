// This station on the venue's MQTT broker (libmosquitto, MQTT 5), on a thread of its own so
// that a slow name lookup or an unreachable broker never holds up the web remote or the
// user-interface thread. It publishes the room's status (with "offline" as its last will) and
// its state, retained, at most ten times a second; takes the room's commands once or never
// (a clean session, retained commands ignored) and answers each on reply; follows every
// room's status and state for the venue view; sends the view's commands and tells whether the
// broker took them; and reconnects with back-off, one log line per change of state.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "remote/RemoteApi.h"
#include "venue/VenueSettings.h"

namespace lecterna {

class NetworkThread;

struct VenueClientConfig {
    BrokerAddress Broker;
    std::string Room;
    std::string RoomName;
    std::string User;
    std::string Password;
    std::string CaFile;
    bool Commands = true;
};

struct VenueClientLinks {
    // On the venue thread: a command from the broker that passed the rules. `answer` may be
    // called from any thread, once.
    std::function<void(RemoteCommandRequest request, std::function<void(RemoteReply)> answer)> RunCommand;
    // On the venue thread: the venue view's document, at most ten times a second.
    std::function<void(std::string document)> VenueChanged;
    // On the venue thread: a room answered a command this station sent:
    // {"command":…, "id":…, "room":…, "status":…}.
    std::function<void(std::string reply)> ReplyHeard;
    // On the venue thread: the connection in words ("connected to venue-broker:8883 as room
    // hall-b"), whenever it changes.
    std::function<void(std::string words, bool connected)> ConnectionChanged;
};

class VenueClient {
public:
    explicit VenueClient(VenueClientLinks links);
    // Says "offline" on a clean close, disconnects and ends its thread.
    ~VenueClient();
    VenueClient(const VenueClient&) = delete;
    VenueClient& operator=(const VenueClient&) = delete;

    // Connects in the background; returns at once.
    void Start(VenueClientConfig config);

    // The room's state document as it is now; published when it differs from the last.
    void PublishState(std::string stateJson);

    // A command from this station's venue view to `room`: answered 202 {"accepted": true,
    // "id": …} once the broker has taken it, 403 when the broker refused it, 503 without a
    // connection, 400 for a command or room that is none.
    void SendCommand(std::string room, std::string verb, std::function<void(RemoteReply)> answer);

    struct Impl;

private:
    std::unique_ptr<NetworkThread> FThread;
    std::shared_ptr<Impl> FImpl;
};

}  // namespace lecterna
