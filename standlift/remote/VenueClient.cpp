// libmosquitto without a thread of its own: its socket is watched in this client's
// io_context, and the library reads, writes and keeps the connection alive only when told to
// (mosquitto_loop_read, _write, _misc), always on this client's thread.
#include "VenueClient.h"

#include "NetworkThread.h"
#include "SocketWatch.h"
#include "remote/LogThrottle.h"
#include "remote/SteadyClock.h"
#include "shell/CoreLog.h"
#include "venue/VenueMessages.h"

#include <boost/asio/steady_timer.hpp>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace lecterna {
namespace {

using Clock = std::chrono::steady_clock;
// Passed to mosquitto_connect_async as the keep-alive; Tick calls mosquitto_loop_misc once a
// second, so pings are sent well within it.
constexpr int kKeepAliveSeconds = 10;
// SetState publishes at most once per interval; calls in between only replace LatestState, and the
// pending timer sends the newest one.
constexpr std::chrono::milliseconds kMinStateInterval{100};
constexpr std::chrono::milliseconds kMinViewInterval{100};
// RetryLater doubles the wait from one second up to this cap (1, 2, 4, 8, 16, 30, 30 … seconds),
// and Connected resets it to one second.
constexpr std::chrono::seconds kLongestBackOff{30};

void Note(const std::string& line) { CoreLog(CoreLogArea::Venue, line, CoreLogLevel::Info); }
void Warn(const std::string& line) { CoreLog(CoreLogArea::Venue, line, CoreLogLevel::Warning); }

// Eight hex digits from std::random_device, so two clients for the same room still get different
// client ids.
std::string RandomSuffix() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> hex(0, 15);
    std::string s;
    for (int i = 0; i < 8; ++i) s += "0123456789abcdef"[hex(device)];
    return s;
}

// What a failed call of the library says: the system's error where it names one.
std::string ErrorText(int rc) { return rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc); }

// mosquitto_reason_string gives null for a code it does not know; the fallback keeps a null
// pointer out of the string concatenations.
const char* ReasonText(int reason) {
    const char* text = mosquitto_reason_string(reason);
    return text != nullptr ? text : "unknown reason";
}

}  // namespace

// Held in a shared_ptr so timer and watch handlers can keep it alive through shared_from_this;
// libmosquitto's callbacks get the raw pointer passed as userdata to mosquitto_new instead.
struct VenueClient::Impl : std::enable_shared_from_this<VenueClient::Impl> {
    Impl(boost::asio::io_context& context, VenueClientLinks links)
        : Context(context),
          Links(std::move(links)),
          Watch(context),
          Misc(context),
          Retry(context),
          StateTimer(context),
          ViewTimer(context) {}

    // Begin may return before making the client, which leaves Mosq null.
    ~Impl() {
        if (Mosq != nullptr) mosquitto_destroy(Mosq);
    }

    // ---- connection -----------------------------------------------------------------
    void Begin(VenueClientConfig config) {
        Config = std::move(config);
        // The function-local static once_flag runs mosquitto_lib_init once per process, however
        // many clients call Begin.
        static std::once_flag init;
        std::call_once(init, [] { mosquitto_lib_init(); });
        const std::string id = "lecterna-" + Config.Room + "-" + RandomSuffix();
        // A clean session: nothing published while this station was away is delivered later.
        Mosq = mosquitto_new(id.c_str(), true, this);
        if (Mosq == nullptr) {
            SetWords("not connected: the MQTT client could not be made", false);
            return;
        }
        // MQTT 5 is needed for the v5 callbacks, the subscription options and the reason codes
        // that Connected and Published read.
        mosquitto_int_option(Mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        // Each C callback gets `this` back through the userdata and forwards it to the member;
        // they run inside mosquitto_loop_read or _write, so on this client's thread.
        mosquitto_connect_v5_callback_set(Mosq, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            static_cast<Impl*>(self)->Connected(rc);
        });
        mosquitto_disconnect_v5_callback_set(Mosq, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
            static_cast<Impl*>(self)->Lost(rc);
        });
        mosquitto_message_v5_callback_set(
            Mosq, [](mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property*) {
                static_cast<Impl*>(self)->Message(*m);
            });
        mosquitto_publish_v5_callback_set(Mosq,
                                          [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
                                              static_cast<Impl*>(self)->Published(mid, reason);
                                          });
        if (!Config.User.empty())
            mosquitto_username_pw_set(Mosq, Config.User.c_str(),
                                      Config.Password.empty() ? nullptr : Config.Password.c_str());
        // With no CA file the system certificate directory is passed instead; mosquitto_tls_set
        // takes a file or a directory.
        if (Config.Broker.Tls) {
            const int tls =
                mosquitto_tls_set(Mosq, Config.CaFile.empty() ? nullptr : Config.CaFile.c_str(),
                                  Config.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
            if (tls != MOSQ_ERR_SUCCESS) {
                SetWords("not connected: TLS could not be set up (" + std::string(mosquitto_strerror(tls)) + ")",
                         false);
                return;
            }
        }
        // The will marks this room offline, retained, when the broker loses the station without a
        // clean disconnect; Connected later publishes online over it.
        const std::string offline = "offline";
        mosquitto_will_set_v5(Mosq, VenueTopic(Config.Room, "status").c_str(), static_cast<int>(offline.size()),
                              offline.data(), 1, true, nullptr);
        // Connect makes the first attempt; Tick starts the once-a-second timer that runs across
        // reconnects until Stopping is set.
        Connect(false);
        Tick();
    }

    std::string Where() const { return Config.Broker.Host + ":" + std::to_string(Config.Broker.Port); }

    // `again` selects mosquitto_reconnect_async, which reuses the host and port given in the first
    // call.
    void Connect(bool again) {
        if (Stopping) return;
        // The name lookup waits here, on this client's thread only.
        const int rc =
            again ? mosquitto_reconnect_async(Mosq)
                  : mosquitto_connect_async(Mosq, Config.Broker.Host.c_str(), Config.Broker.Port, kKeepAliveSeconds);
        // A failure here, such as a host name that does not resolve, schedules another attempt
        // with back-off instead of giving up.
        if (rc != MOSQ_ERR_SUCCESS) {
            SetWords("not connected: " + Where() + " unreachable (" + ErrorText(rc) + "); trying again", false);
            RetryLater();
            return;
        }
        Arm();
    }

    // Stops the watch first so that no wait fires on a dead socket; the retry runs Connect(true)
    // only when the timer was not cancelled, as Stop cancels it.
    void RetryLater() {
        Watch.Stop();
        const auto wait = BackOff;
        // The wait used now is the old value and the next one doubles: 4 s now, then 8 s, never
        // above 30 s.
        BackOff = std::min<std::chrono::seconds>(BackOff * 2, kLongestBackOff);
        Retry.expires_after(wait);
        Retry.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->Connect(true);
        });
    }

    // Watches the library's socket: always for reading, for writing while it has bytes queued.
    void Arm() {
        // mosquitto_socket is negative while the library holds no socket, for instance after a
        // failed connect and before the retry.
        const int socket = mosquitto_socket(Mosq);
        if (socket < 0) return;
        // A new socket after a reconnect needs a fresh watch; both flags are cleared because Watch
        // ended the earlier waits, and those never call back.
        if (socket != WatchedSocket || !Watch.Watching()) {
            Watch.Watch(socket);
            WatchedSocket = socket;
            ReadArmed = WriteArmed = false;
        }
        // At most one read wait and one write wait are pending; each handler clears its flag
        // before Step can arm again.
        if (!ReadArmed) {
            ReadArmed = true;
            Watch.Wait(false, [self = shared_from_this()] {
                self->ReadArmed = false;
                self->Step(mosquitto_loop_read(self->Mosq, 16));
            });
        }
        // Writing is waited for only while the library has bytes queued; Publish calls Arm, so a
        // new message gets its own write wait.
        if (!WriteArmed && mosquitto_want_write(Mosq)) {
            WriteArmed = true;
            Watch.Wait(true, [self = shared_from_this()] {
                self->WriteArmed = false;
                self->Step(mosquitto_loop_write(self->Mosq, 16));
            });
        }
    }

    // Every read, write and misc result arrives here: success re-arms the watch, and failure tears
    // the watch down and then either reports a lost connection or retries.
    void Step(int rc) {
        if (Stopping) return;
        if (rc == MOSQ_ERR_SUCCESS) {
            Arm();
            return;
        }
        WatchedSocket = -1;
        Watch.Stop();
        ReadArmed = WriteArmed = false;
        // Lost reports the loss and retries; after a refusal, Connected has already set the words,
        // so only the retry is scheduled.
        if (IsConnected)
            Lost(rc);
        else if (!Refused) {
            SetWords("not connected: " + Where() + " unreachable (" + ErrorText(rc) + "); trying again", false);
            RetryLater();
        } else {
            RetryLater();
        }
    }

    // Keep-alive pings and the library's own time-outs, once a second.
    void Tick() {
        Misc.expires_after(std::chrono::seconds(1));
        Misc.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            // Stop's cancel sets ec and ends the chain; the next Tick is armed only after this one
            // has run, so there is never more than one.
            if (ec || self->Stopping) return;
            if (self->IsConnected) {
                // mosquitto_loop_misc sends a ping when one is due and notices a missing answer;
                // its failure is handled like a read failure.
                const int rc = mosquitto_loop_misc(self->Mosq);
                if (rc != MOSQ_ERR_SUCCESS)
                    self->Step(rc);
                else
                    self->Arm();
            }
            self->Tick();
        });
    }

    // rc is the CONNACK's reason, and nonzero means refused; Refused tells Step, when a later read
    // or write fails, to retry without replacing these words.
    void Connected(int rc) {
        if (rc != 0) {
            // Bad user name or password, not authorised: said once, tried again with back-off.
            Refused = true;
            SetWords("not connected: " + Where() + " refused this station (" + ReasonText(rc) + "); trying again",
                     false);
            return;
        }
        Refused = false;
        IsConnected = true;
        BackOff = std::chrono::seconds(1);
        SetWords("connected to " + Where() + " as room " + Config.Room, true);
        // Retained online replaces the retained offline left by the will or by Stop.
        Publish(VenueTopic(Config.Room, "status"), "online", true);
        // A command published with the retain flag keeps it on the way here, so it is seen and
        // ignored; one retained earlier is never sent at all.
        if (Config.Commands)
            Subscribe(VenueTopic(Config.Room, "cmd/#"),
                      MQTT_SUB_OPT_RETAIN_AS_PUBLISHED | MQTT_SUB_OPT_SEND_RETAIN_NEVER);
        // Status, state and reply of every room, this one included, feed the venue view and the
        // matching of replies to this station's commands.
        Subscribe(std::string(kVenueTopicRoot) + "/+/status");
        Subscribe(std::string(kVenueTopicRoot) + "/+/state");
        Subscribe(std::string(kVenueTopicRoot) + "/+/reply");
        // Everything this station said is said again: the broker may have lost it.
        LastPublishedState.clear();
        // Clearing LastPublishedState defeats SendState's duplicate check, so the latest state
        // goes out again at once.
        if (!LatestState.empty()) SendState();
        Arm();
    }

    // Only the first report of a loss acts, since both Step and the disconnect callback can call
    // this for the same loss.
    void Lost(int rc) {
        if (!IsConnected) return;
        IsConnected = false;
        // The other rooms are forgotten because nothing heard from them is current now; waiting
        // commands are answered 503 because their PUBACK will not come.
        Rooms.Clear();
        ViewChanged();
        for (auto& [mid, pending] : Pending)
            pending.Answer(RemoteErrorReply(503, "the connection to the broker was lost before it took the command"));
        Pending.clear();
        if (Stopping) return;
        SetWords("not connected: the connection to " + Where() + " was lost (" + ErrorText(rc) + "); trying again",
                 false);
        RetryLater();
    }

    // Acts only on a change, so a retry loop that keeps failing the same way logs once; each
    // change also refreshes the venue view, which carries the words.
    void SetWords(const std::string& words, bool connected) {
        if (words == Words && connected == IsConnectedWords) return;
        Words = words;
        IsConnectedWords = connected;
        (connected ? Note : Warn)("venue: " + words);
        if (Links.ConnectionChanged) Links.ConnectionChanged(words, connected);
        ViewChanged();
    }

    // ---- messages -------------------------------------------------------------------
    bool Publish(const std::string& topic, const std::string& payload, bool retain, int* mid = nullptr) {
        const int rc = mosquitto_publish_v5(Mosq, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                            1, retain, nullptr);
        if (rc != MOSQ_ERR_SUCCESS && Log.Admit("publish", SteadyClockMs()))
            Warn("venue: publishing to " + topic + " failed: " + mosquitto_strerror(rc));
        Arm();
        return rc == MOSQ_ERR_SUCCESS;
    }

    void Subscribe(const std::string& topic, int options = 0) {
        const int rc = mosquitto_subscribe_v5(Mosq, nullptr, topic.c_str(), 1, options, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) Warn("venue: subscribing to " + topic + " failed: " + mosquitto_strerror(rc));
    }

    // Topics outside the venue layout are ignored, and a negative payload length is clamped to
    // zero before the view is made.
    void Message(const mosquitto_message& m) {
        if (m.topic == nullptr) return;
        const std::optional<VenueTopicParts> topic = ParseVenueTopic(m.topic);
        if (!topic) return;
        const std::string_view payload(static_cast<const char*>(m.payload),
                                       static_cast<std::size_t>(std::max(0, m.payloadlen)));
        if (topic->Leaf.starts_with("cmd/")) {
            Command(*topic, payload, m.retain);
        } else if (topic->Leaf == "status") {
            // Rooms refuses a document it cannot take; the note is throttled, and the view is
            // refreshed either way.
            if (!Rooms.Status(topic->Room, payload) && Log.Admit("status", SteadyClockMs()))
                Note("venue: a status from room " + topic->Room + " was not taken");
            ViewChanged();
        } else if (topic->Leaf == "state") {
            if (!Rooms.State(topic->Room, payload) && Log.Admit("state", SteadyClockMs()))
                Note("venue: a state from room " + topic->Room +
                     " was not taken (too large, not JSON, or too many rooms)");
            ViewChanged();
        } else if (topic->Leaf == "reply") {
            Reply(topic->Room, payload);
        }
    }

    // Only commands for this room, and only when Config.Commands allows them; the verb is the leaf
    // after "cmd/", so cmd/runorder/next gives runorder/next.
    void Command(const VenueTopicParts& topic, std::string_view payload, bool retained) {
        if (topic.Room != Config.Room || !Config.Commands) return;
        const std::string verb = topic.Leaf.substr(4);
        // Once or never: a retained command was published for whoever comes, at any time.
        if (retained) {
            if (Log.Admit("retained", SteadyClockMs()))
                Note("venue: a retained command " + verb.substr(0, 40) + " ignored");
            return;
        }
        VenueCommandParse parse = ParseVenueCommand(verb, payload, Config.Room);
        // A nonzero Status is an HTTP-style code from the parse; it is published as a reply so the
        // sender sees the refusal.
        if (parse.Status != 0) {
            if (Log.Admit("refused", SteadyClockMs()))
                Note("venue: command " + parse.Verb + " refused (" + std::to_string(parse.Status) + "): " + parse.Why);
            Publish(VenueTopic(Config.Room, "reply"), VenueReply(parse.IdJson, parse.Status, parse.Verb), false);
            return;
        }
        if (!Links.RunCommand) return;
        // The answer comes from the user-interface thread, perhaps after this client has gone.
        std::weak_ptr<Impl> weak = weak_from_this();
        Links.RunCommand(RemoteCommandRequest{parse.Command, "venue"}, [weak, context = ContextAlive, id = parse.IdJson,
                                                                        verb = parse.Verb](RemoteReply reply) {
            const auto alive = context.lock();
            if (!alive) return;
            boost::asio::post(*alive, [weak, id, verb, status = reply.Status] {
                if (auto self = weak.lock(); self && self->IsConnected)
                    self->Publish(VenueTopic(self->Config.Room, "reply"), VenueReply(id, status, verb), false);
            });
        });
    }

    // ---- the venue view ------------------------------------------------------------
    void ViewChanged() {
        // One timer at a time; further changes ride on it because the document is built when it
        // fires. With LastView 40 ms ago the wait is 60 ms, and past 100 ms it is zero.
        if (ViewPending || !Links.VenueChanged) return;
        ViewPending = true;
        const auto wait = LastView + kMinViewInterval - Clock::now();
        ViewTimer.expires_after(std::max<Clock::duration>(wait, Clock::duration::zero()));
        ViewTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            self->ViewPending = false;
            if (ec || self->Stopping) return;
            self->LastView = Clock::now();
            self->Links.VenueChanged(self->Rooms.Document(self->Config.Room, self->Words, self->IsConnected));
        });
    }

    // Answers exactly once: 400 or 503 at once for a bad room or verb or no connection, otherwise
    // from Published when the broker acknowledges, or with 503 from Lost or Stop.
    void Send(std::string room, std::string verb, std::function<void(RemoteReply)> answer) {
        if (!IsVenueRoomId(room)) return answer(RemoteErrorReply(400, "\"room\" must be a room id"));
        if (verb != "runorder/next" && verb != "abort" && verb != "runorder/take" && verb != "preset/take")
            return answer(
                RemoteErrorReply(400, "\"command\" must be runorder/next, runorder/take, preset/take or abort"));
        if (!IsConnected) return answer(RemoteErrorReply(503, "this station is not connected to a venue broker"));
        // The id is this room plus a counter, so the third command from room a is "a-3"; replies
        // are matched by it.
        const std::string id = Config.Room + "-" + std::to_string(++Sent);
        int mid = 0;
        const std::string payload = "{\"id\":\"" + id + "\"}";
        if (!Publish(VenueTopic(room, "cmd/" + verb), payload, false, &mid))
            return answer(RemoteErrorReply(503, "the command could not be sent to the broker"));
        Pending[mid] = PendingCommand{id, room, std::move(answer)};
        SentIds[id] = room;
        // At most 256 ids are kept, and erase(begin()) removes the smallest id in string order.
        if (SentIds.size() > 256) SentIds.erase(SentIds.begin());
    }

    // Reasons of 128 and above are MQTT 5 failures; 202 means the broker took the message, not
    // that the other room ran the command.
    void Published(int mid, int reason) {
        const auto found = Pending.find(mid);
        if (found == Pending.end()) return;
        PendingCommand pending = std::move(found->second);
        Pending.erase(found);
        if (reason >= 128) {
            Note("venue: the broker refused a command for room " + pending.Room + " (" + ReasonText(reason) + ")");
            pending.Answer(RemoteErrorReply(403, std::string("the broker refused it: ") + ReasonText(reason)));
            return;
        }
        RemoteReply reply;
        reply.Status = 202;
        reply.ContentType = "application/json; charset=utf-8";
        reply.Body = "{\"accepted\":true,\"id\":\"" + pending.Id + "\"}";
        reply.Headers = {{"Cache-Control", "no-store"}};
        pending.Answer(std::move(reply));
    }

    // Oversized replies are dropped. A reply reaches the view only when its room matches and one
    // of this station's ids appears quoted in it; the room then becomes the first field, so
    // {"id":"a-3",…} becomes {"room":"b","id":"a-3",…}.
    void Reply(const std::string& room, std::string_view payload) {
        if (payload.size() > kVenueMaxCommandPayload || !Links.ReplyHeard) return;
        // Only answers to this station's own commands reach its view.
        for (const auto& [id, to] : SentIds) {
            if (to != room || payload.find("\"" + id + "\"") == std::string_view::npos) continue;
            std::string reply(payload);
            const std::size_t brace = reply.find('{');
            if (brace == std::string::npos) return;
            reply.insert(brace + 1, "\"room\":\"" + room + "\",");
            Links.ReplyHeard(reply);
            return;
        }
    }

    // ---- the room's own state ------------------------------------------------------
    void SetState(std::string stateJson) {
        // The newest state is kept even while disconnected, so that Connected can send it.
        LatestState = std::move(stateJson);
        // Coalesced like ViewChanged; SendState reads LatestState only when the timer fires, so
        // the newest state wins.
        if (!IsConnected || StatePending) return;
        StatePending = true;
        const auto wait = LastState + kMinStateInterval - Clock::now();
        StateTimer.expires_after(std::max<Clock::duration>(wait, Clock::duration::zero()));
        StateTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            self->StatePending = false;
            if (!ec && self->IsConnected) self->SendState();
        });
    }

    void SendState() {
        const std::string payload = VenueState(LatestState, Config.Room, Config.RoomName);
        // An identical payload is not published again; LastPublishedState changes only on success,
        // so a failed publish is retried on the next state.
        if (payload == LastPublishedState) return;
        LastState = Clock::now();
        if (Publish(VenueTopic(Config.Room, "state"), payload, true)) LastPublishedState = payload;
    }

    // Announces offline, disconnects, then writes directly up to ten times because no watch will
    // run again; waiting commands are answered and every timer is cancelled.
    void Stop() {
        Stopping = true;
        if (Mosq != nullptr && IsConnected) {
            // A clean close does not fire the last will: the station says it itself.
            Publish(VenueTopic(Config.Room, "status"), "offline", true);
            mosquitto_disconnect_v5(Mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
            for (int i = 0; i < 10 && mosquitto_want_write(Mosq); ++i) mosquitto_loop_write(Mosq, 16);
            IsConnected = false;
        }
        for (auto& [mid, pending] : Pending) pending.Answer(RemoteErrorReply(503, "the venue connection was closed"));
        Pending.clear();
        Watch.Stop();
        Misc.cancel();
        Retry.cancel();
        StateTimer.cancel();
        ViewTimer.cancel();
    }

    struct PendingCommand {
        std::string Id;
        std::string Room;
        std::function<void(RemoteReply)> Answer;
    };

    boost::asio::io_context& Context;
    // Lets answers coming from other threads find out whether the network thread's context still
    // exists before posting to it.
    std::weak_ptr<boost::asio::io_context> ContextAlive;
    VenueClientLinks Links;
    SocketWatch Watch;
    boost::asio::steady_timer Misc;
    boost::asio::steady_timer Retry;
    boost::asio::steady_timer StateTimer;
    boost::asio::steady_timer ViewTimer;
    VenueClientConfig Config;
    mosquitto* Mosq = nullptr;
    // The descriptor last given to Watch, -1 when none; Arm compares against it to notice a new
    // socket.
    int WatchedSocket = -1;
    bool ReadArmed = false;
    bool WriteArmed = false;
    bool IsConnected = false;
    bool IsConnectedWords = false;
    bool Refused = false;
    bool Stopping = false;
    std::chrono::seconds BackOff{1};
    std::string Words = "off";
    VenueRooms Rooms;
    bool ViewPending = false;
    // The default time point makes the first wait negative, which is clamped to zero.
    Clock::time_point LastView{};
    std::string LatestState;
    std::string LastPublishedState;
    bool StatePending = false;
    Clock::time_point LastState{};
    // Commands from Send, keyed by the library's message id until Published, Lost or Stop answers
    // them.
    std::map<int, PendingCommand> Pending;
    std::map<std::string, std::string> SentIds;  // id → room, for the replies
    unsigned Sent = 0;
    LogThrottle Log;
};

VenueClient::VenueClient(VenueClientLinks links)
    : FThread(std::make_unique<NetworkThread>()), FImpl(std::make_shared<Impl>(FThread->Context(), std::move(links))) {
    FImpl->ContextAlive = FThread->SharedContext();
}

VenueClient::~VenueClient() {
    // Stop runs on the network thread because the library, the watch and the timers belong to it.
    FThread->Call([impl = FImpl] { impl->Stop(); });
    // The client ends on its own thread, or with the context's handlers: never here while
    // that thread may still hold it.
    FThread->Post([impl = std::move(FImpl)] {});
    FThread.reset();
}

void VenueClient::Start(VenueClientConfig config) {
    // Begin runs on the network thread, where all later work of this client also runs.
    FThread->Post([impl = FImpl, config = std::move(config)]() mutable { impl->Begin(std::move(config)); });
}

void VenueClient::PublishState(std::string stateJson) {
    FThread->Post([impl = FImpl, state = std::move(stateJson)]() mutable { impl->SetState(std::move(state)); });
}

void VenueClient::SendCommand(std::string room, std::string verb, std::function<void(RemoteReply)> answer) {
    FThread->Post([impl = FImpl, room = std::move(room), verb = std::move(verb), answer = std::move(answer)]() mutable {
        impl->Send(std::move(room), std::move(verb), std::move(answer));
    });
}

}  // namespace lecterna
