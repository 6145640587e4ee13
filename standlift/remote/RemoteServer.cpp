// The server's connections: admission under the per-address and total caps, one request at a
// time per connection under the header, body and time limits, the upgrade to a WebSocket
// after the token check, and the broadcast of the state to the WebSocket clients.
#include "RemoteServer.h"

#include "NetworkThread.h"
#include "PeerAddress.h"
#include "remote/LogThrottle.h"
#include "remote/StateDocument.h"
#include "remote/SteadyClock.h"
#include "shell/CoreLog.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace lecterna {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

void Note(const std::string& line) { CoreLog(CoreLogArea::Remote, line, CoreLogLevel::Info); }
void Warn(const std::string& line) { CoreLog(CoreLogArea::Remote, line, CoreLogLevel::Warning); }

// The peer as the log and the limits know it: an IPv4 client of a dual-stack socket as IPv4.
std::string PeerText(const tcp::socket& socket) {
    // Without a remote endpoint the peer is named "(unknown peer)", and all such peers then share
    // one entry in PerAddress.
    beast::error_code ec;
    const net::ip::address address = socket.remote_endpoint(ec).address();
    if (ec) return "(unknown peer)";
    return Unmapped(address).to_string();
}

// Errors taken as an ordinary end of a connection: End logs them as a plain leave, and Failed
// sends no error reply for them.
bool Quiet(const beast::error_code& ec) {
    return ec == net::error::operation_aborted || ec == http::error::end_of_stream || ec == net::error::eof ||
           ec == beast::error::timeout || ec == websocket::error::closed || ec == net::error::connection_reset;
}

class HttpSession;
class WsSession;

}  // namespace

// State shared by the acceptor, every HTTP and WebSocket session and the RemoteServer front: the
// connection tables, the API, the latest state and venue documents, and the broadcast pacing.
// Sessions and pending handlers hold it by shared_ptr, so it lives until the last of them ends.
struct RemoteServer::Shared : std::enable_shared_from_this<RemoteServer::Shared> {
    Shared(net::io_context& context, RemoteServerLinks links, std::span<const RemotePageFile> pages,
           RemoteServerLimits limits)
        : Context(context),
          Links(std::move(links)),
          Limits(limits),
          Acceptor(context),
          Timer(context),
          RetryTimer(context) {
        Api.SetPages(pages);
    }

    // A connection's place in the tables, from its accept to its end, whatever it became.
    class Ticket {
    public:
        Ticket(std::shared_ptr<Shared> shared, std::uint64_t serial) : FShared(std::move(shared)), FSerial(serial) {}
        Ticket(Ticket&& other) noexcept : FShared(std::move(other.FShared)), FSerial(other.FSerial) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        // Releasing on destruction keeps Slots and PerAddress right however a session ends; a
        // moved-from ticket has no Shared and releases nothing, so the move from HttpSession to
        // WsSession frees the slot only once.
        ~Ticket() {
            if (FShared) FShared->Release(FSerial);
        }
        std::uint64_t Serial() const { return FSerial; }

    private:
        std::shared_ptr<Shared> FShared;
        std::uint64_t FSerial;
    };

    // Idle is true only while an HTTP session waits for the first bytes of its next request, and
    // only such slots may be closed to make room.
    struct Slot {
        std::string Address;
        std::weak_ptr<HttpSession> Session;  // while it may be closed to make room
        bool Idle = false;
    };

    void Accept();
    void Admit(tcp::socket socket);
    void Release(std::uint64_t serial);
    void SetIdle(std::uint64_t serial, bool idle);
    void Upgraded(std::uint64_t serial);
    void Publish(std::shared_ptr<const std::string> state);
    void PublishVenue(std::shared_ptr<const std::string> venue);
    void Broadcast();
    void SendToAll(const std::shared_ptr<const std::string>& message);
    void Stop();

    // Admits a WebSocket client unless there are already as many as allowed.
    bool Join(const std::shared_ptr<WsSession>& client);
    void Leave(const WsSession* client);
    void ClientsChanged();
    bool Running() {
        const std::lock_guard<std::mutex> guard(Lock);
        return !Stopping;
    }

    net::io_context& Context;
    RemoteServerLinks Links;
    RemoteServerLimits Limits;
    tcp::acceptor Acceptor;
    net::steady_timer Timer;       // the broadcast
    net::steady_timer RetryTimer;  // accept after a failure

    // Sessions end on the network thread, or on the user-interface thread when it drops the
    // last answer for one; everything below is read and written under the lock.
    std::mutex Lock;
    bool Stopping = false;
    RemoteApi Api;
    // Serials only rise, so iterating Slots visits the oldest first, and Admit's victim is the
    // oldest idle connection of the heaviest address.
    std::map<std::uint64_t, Slot> Slots;  // by age
    std::map<std::string, std::size_t> PerAddress;
    std::uint64_t NextSerial = 1;
    std::vector<std::weak_ptr<WsSession>> Clients;
    // Atomic so ClientCount can be read without taking the lock.
    std::atomic<int> ClientCount{0};
    // Starts as an empty JSON object, so a client that joins before the first PublishState still
    // gets a state message.
    std::shared_ptr<const std::string> State = std::make_shared<const std::string>("{}");
    // LastMessage and LastVenueMessage let Broadcast skip any text identical to what it last sent.
    std::string LastMessage;
    // Zero at first, so the first Publish computes a wait that is already past and fires at once.
    Clock::time_point LastBroadcast{};
    bool BroadcastPending = false;
    std::shared_ptr<const std::string> Venue;
    std::string LastVenueMessage;
    LogThrottle Log;
};

namespace {

using Shared = RemoteServer::Shared;

// A WebSocket client: it takes over the HTTP session's stream and ticket, is counted in Clients
// through Join, and from then on only receives. Outgoing messages wait in a queue under a byte
// budget; an error or an exceeded budget ends it.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(beast::tcp_stream&& stream, std::shared_ptr<Shared> shared, Shared::Ticket ticket, std::string peer)
        : FWs(std::move(stream)), FShared(std::move(shared)), FTicket(std::move(ticket)), FPeer(std::move(peer)) {}

    void Accept(http::request<http::string_body> request) {
        // The HTTP stream's timeout is switched off; the WebSocket's own idle timeout and pings
        // take over.
        beast::get_lowest_layer(FWs).expires_never();
        websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // A client that has vanished without a close is found by its missing pong.
        timeout.idle_timeout = std::chrono::seconds(60);
        timeout.keep_alive_pings = true;
        FWs.set_option(timeout);
        // A frame over MaxFrame fails the read, which ends the session.
        FWs.read_message_max(FShared->Limits.MaxFrame);
        FWs.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->Accepted(ec); });
    }

    void Send(std::shared_ptr<const std::string> message) {
        // Send and Close may be called from any thread; posting onto the stream's executor keeps
        // all queue and socket work on the session's strand.
        net::post(FWs.get_executor(),
                  [self = shared_from_this(), message = std::move(message)] { self->Queue(message); });
    }

    void Close() {
        net::post(FWs.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            // Closing the socket fails the pending read, whose handler then runs End.
            beast::get_lowest_layer(self->FWs).socket().close(ec);
        });
    }

    const std::string& Peer() const { return FPeer; }

private:
    void Accepted(beast::error_code ec) {
        if (ec) {
            Note(FPeer + " WebSocket handshake failed: " + ec.message());
            return;
        }
        // Join refuses once MaxClients are joined or the server is stopping; a refused client gets
        // a try-again-later close frame and never counts as joined.
        if (!FShared->Join(shared_from_this())) {
            Note(FPeer + " WebSocket refused: too many clients");
            FWs.async_close(websocket::close_reason(websocket::close_code::try_again_later, "too many clients"),
                            [self = shared_from_this()](beast::error_code) {});
            return;
        }
        // FJoined records that Leave is owed; End skips Leave for a client that never joined.
        FJoined = true;
        Note(FPeer + " WebSocket client connected");
        std::shared_ptr<const std::string> state;
        {
            const std::lock_guard<std::mutex> guard(FShared->Lock);
            state = FShared->State;
        }
        // The current state is sent first, so a new client need not wait for the next broadcast;
        // it is sent even when it equals what the others last got.
        Queue(std::make_shared<const std::string>(StateMessage(*state)));
        Read();
    }

    // Clients only listen; what they send is read (within the frame limit) and dropped.
    void Read() {
        FWs.async_read(FBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->End(ec);
                return;
            }
            self->FBuffer.consume(self->FBuffer.size());
            self->Read();
        });
    }

    void Queue(const std::shared_ptr<const std::string>& message) {
        if (FEnded) return;
        // The backlog is counted in bytes of unsent messages: with a MaxClientBacklog of 1,000,000
        // and 900,000 queued, a 200,000-byte message closes the socket instead of queueing, and
        // the failed read then ends the session.
        if (FQueued + message->size() > FShared->Limits.MaxClientBacklog) {
            Warn(FPeer + " WebSocket client does not keep up; closed");
            beast::error_code ec;
            beast::get_lowest_layer(FWs).socket().close(ec);
            return;
        }
        FQueue.push_back(message);
        FQueued += message->size();
        // Only one async_write may run at a time on a WebSocket stream; FWriting makes later
        // messages wait for the current one.
        if (!FWriting) WriteNext();
    }

    void WriteNext() {
        FWriting = true;
        FWs.text(true);
        FWs.async_write(net::buffer(*FQueue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // The front is popped only after its write completes, since the buffer being written
            // points into that string.
            self->FQueued -= self->FQueue.front()->size();
            self->FQueue.pop_front();
            self->FWriting = false;
            if (ec) {
                self->End(ec);
                return;
            }
            if (!self->FQueue.empty()) self->WriteNext();
        });
    }

    void End(const beast::error_code& ec) {
        // End can be reached from both the read and the write handler; FEnded makes it act once,
        // and Queue ignores messages after it.
        if (FEnded) return;
        FEnded = true;
        if (!FJoined) return;
        if (Quiet(ec))
            Note(FPeer + " WebSocket client left");
        else
            Note(FPeer + " WebSocket client closed: " + ec.message());
        FShared->Leave(this);
    }

    websocket::stream<beast::tcp_stream> FWs;
    std::shared_ptr<Shared> FShared;
    Shared::Ticket FTicket;
    std::string FPeer;
    beast::flat_buffer FBuffer;
    std::deque<std::shared_ptr<const std::string>> FQueue;
    std::size_t FQueued = 0;
    bool FWriting = false;
    bool FJoined = false;
    bool FEnded = false;
};

// An HTTP connection: it reads one request at a time under the header and body limits, answers it
// at once or through the command links, then waits for the next request when kept alive, or hands
// its stream to a WsSession on an upgrade.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // The buffer's maximum holds a whole header and body with 4096 bytes spare; a request that
    // would overflow it fails with buffer_overflow and gets 431.
    HttpSession(tcp::socket&& socket, std::shared_ptr<Shared> shared, Shared::Ticket ticket, std::string peer)
        : FStream(std::move(socket)),
          FShared(std::move(shared)),
          FTicket(std::move(ticket)),
          FPeer(std::move(peer)),
          FBuffer(kRemoteMaxHeader + kRemoteMaxBody + 4096) {}

    void Run() {
        net::dispatch(FStream.get_executor(), [self = shared_from_this()] { self->WaitForRequest(); });
    }

    void Close() {
        net::post(FStream.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            self->FStream.socket().close(ec);
        });
    }

private:
    // A kept-open connection waits for its next request at most IdleTime; once a request has
    // begun, its header has HeaderTime and its body BodyTime.
    void WaitForRequest() {
        // A fresh parser for each request, with its header and body limits set anew.
        FParser.emplace();
        FParser->header_limit(static_cast<std::uint32_t>(kRemoteMaxHeader));
        FParser->body_limit(kRemoteMaxBody);
        // Bytes left over from the last read (a pipelined request) skip the idle wait and go
        // straight to the header read under HeaderTime.
        if (FBuffer.size() > 0) {
            ReadHeader();
            return;
        }
        // The slot is marked idle only for the wait before a request's first bytes, the only time
        // Admit may close it to make room.
        FShared->SetIdle(FTicket.Serial(), true);
        FStream.expires_after(FShared->Limits.IdleTime);
        // Reading some bytes rather than the header lets the idle wait run under IdleTime before
        // HeaderTime begins.
        FStream.async_read_some(FBuffer.prepare(2048),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->FShared->SetIdle(self->FTicket.Serial(), false);
                                    if (ec) {
                                        // Any error ends the session as its last reference drops
                                        // and its ticket releases the slot; only a timeout is
                                        // logged.
                                        if (ec == beast::error::timeout) Note(self->FPeer + " idle connection closed");
                                        return;
                                    }
                                    self->FBuffer.commit(n);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        FStream.expires_after(FShared->Limits.HeaderTime);
        http::async_read_header(FStream, FBuffer, *FParser,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->Header(ec); });
    }

    void Header(beast::error_code ec) {
        if (ec) {
            Failed(ec);
            return;
        }
        const auto& header = FParser->get();
        // Fields are counted once the whole header is in; more than kRemoteMaxHeaderFields gets
        // 431.
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > kRemoteMaxHeaderFields) {
            Refuse(431, "too many header fields");
            return;
        }
        // An upgrade is taken on the header alone, before any body is read.
        if (websocket::is_upgrade(FParser->get())) {
            Upgrade();
            return;
        }
        // A parser already done after the header means there is no body to read, so the request is
        // handled without a second read.
        if (FParser->is_done()) {
            Dispatch();
            return;
        }
        const auto expect = FParser->get()[http::field::expect];
        // A client waiting for 100 Continue is told to send its body, still read under the body
        // limit; a failed write ends the session.
        if (beast::iequals(expect, "100-continue")) {
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(FStream, *go, [self = shared_from_this(), go](beast::error_code ec, std::size_t) {
                if (ec) return;
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        FStream.expires_after(FShared->Limits.BodyTime);
        http::async_read(FStream, FBuffer, *FParser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->Failed(ec);
                return;
            }
            self->Dispatch();
        });
    }

    // A request the parser could not take whole: refused with its status, then closed.
    void Failed(const beast::error_code& ec) {
        // Limit errors get 431 or 413 with a closing reply; a timeout is only logged, and a quiet
        // end or a stream that stopped inside a message gets no reply at all.
        if (ec == http::error::header_limit) {
            Refuse(431, "the request line and headers are over 8 KiB");
        } else if (ec == http::error::body_limit) {
            Refuse(413, "the body is over 4 KiB");
        } else if (ec == http::error::buffer_overflow) {
            Refuse(431, "the request is too large");
        } else if (ec == beast::error::timeout) {
            Note(FPeer + " closed: the request did not arrive in time");
        } else if (!Quiet(ec) && ec != http::error::partial_message) {
            Refuse(400, "malformed request");
        }
    }

    void Refuse(int status, const char* why) {
        Note(FPeer + " refused: " + std::to_string(status) + " " + why);
        // A HEAD is answered without a body, when the request line got that far.
        const bool head = FParser && FParser->is_header_done() && FParser->get().method() == http::verb::head;
        // keepAlive is false, so the send side is shut after the reply and the connection ends.
        Write(RemoteErrorReply(status, why), false, head);
    }

    // Copies the parsed header fields and body into the transport-free request the API takes.
    RemoteRequest Request() const {
        const auto& message = FParser->get();
        RemoteRequest in;
        in.Method = std::string(message.method_string());
        in.Target = std::string(message.target());
        in.Host = std::string(message[http::field::host]);
        in.Origin = std::string(message[http::field::origin]);
        in.Authorization = std::string(message[http::field::authorization]);
        in.Body = message.body();
        in.Peer = FPeer;
        return in;
    }

    // Handle runs under the lock, since the API's tokens, state and venue are also set from other
    // threads. The decision is either a finished reply or a command to run elsewhere, whose reply
    // comes back later through answer.
    void Dispatch() {
        const bool keepAlive = FParser->get().keep_alive();
        const bool head = FParser->get().method() == http::verb::head;
        RemoteDecision decision;
        {
            const std::lock_guard<std::mutex> guard(FShared->Lock);
            // After Stop nothing is answered: returning drops the session.
            if (FShared->Stopping) return;
            decision = FShared->Api.Handle(Request());
        }
        if (auto* reply = std::get_if<RemoteReply>(&decision)) {
            Write(std::move(*reply), keepAlive, head);
            return;
        }
        // The answer holds the session until it is written: the connection waits for it.
        auto answer = [self = shared_from_this(), keepAlive, head](RemoteReply reply) {
            // The reply may come from another thread, so it is posted back onto the connection's
            // strand before writing.
            net::post(self->FStream.get_executor(), [self, keepAlive, head, reply = std::move(reply)]() mutable {
                self->Write(std::move(reply), keepAlive, head);
            });
        };
        if (auto* venue = std::get_if<VenueCommandRequest>(&decision)) {
            // Without a VenueCommand link the request gets 503 through the same answer path.
            if (!FShared->Links.VenueCommand) {
                answer(RemoteErrorReply(503, "this station is not connected to a venue broker"));
                return;
            }
            FShared->Links.VenueCommand(std::move(*venue), std::move(answer));
            return;
        }
        // Otherwise the decision must hold a RemoteCommandRequest, which RunCommand answers
        // through answer.
        FShared->Links.RunCommand(std::move(std::get<RemoteCommandRequest>(decision)), std::move(answer));
    }

    void Write(RemoteReply reply, bool keepAlive, bool head) {
        // Held by shared_ptr in the write handler, because async_write needs the response alive
        // until it completes.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(11);
        response->result(static_cast<unsigned>(reply.Status));
        response->reason(RemoteReasonPhrase(reply.Status));
        response->set(http::field::content_type, reply.ContentType);
        for (const auto& [name, value] : reply.Headers) response->set(name, value);
        response->keep_alive(keepAlive);
        // Content-Length is set from the body before a HEAD drops it, so a HEAD reports the length
        // a GET would get.
        response->content_length(reply.Body.size());
        if (!head) response->body() = std::move(reply.Body);
        FStream.expires_after(FShared->Limits.WriteTime);
        http::async_write(FStream, *response,
                          [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (!keepAlive) {
                                  // Without keep-alive only the send side is shut; the session
                                  // then ends as its last reference goes.
                                  self->FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
                                  return;
                              }
                              // Keep-alive loops back to the idle wait for the next request.
                              self->WaitForRequest();
                          });
    }

    void Upgrade() {
        std::variant<RemoteAccess, RemoteReply> check;
        {
            const std::lock_guard<std::mutex> guard(FShared->Lock);
            if (FShared->Stopping) return;
            // CheckUpgrade either grants access or returns a refusal reply, which is written with
            // the connection closed after it.
            check = FShared->Api.CheckUpgrade(Request());
        }
        if (auto* refusal = std::get_if<RemoteReply>(&check)) {
            Write(std::move(*refusal), false, false);
            return;
        }
        // The slot stays, still counting against the address and total caps, but loses its session
        // pointer, so Admit can no longer close it as idle and Stop reaches the connection through
        // Clients instead.
        FShared->Upgraded(FTicket.Serial());
        // The stream and ticket move to the WsSession; this HttpSession ends once its handler
        // returns, and its moved-from ticket releases nothing.
        auto client = std::make_shared<WsSession>(std::move(FStream), FShared, std::move(FTicket), FPeer);
        // release hands over the parsed request, which async_accept needs to finish the handshake.
        client->Accept(FParser->release());
    }

    beast::tcp_stream FStream;
    std::shared_ptr<Shared> FShared;
    Shared::Ticket FTicket;
    std::string FPeer;
    beast::flat_buffer FBuffer;
    std::optional<http::request_parser<http::string_body>> FParser;
};

}  // namespace

// Each accepted socket gets its own strand, so the handlers of one session never run at the same
// time.
void Shared::Accept() {
    Acceptor.async_accept(net::make_strand(Context),
                          [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                              // operation_aborted comes from Stop closing the acceptor, and the
                              // accept loop ends there.
                              if (ec == net::error::operation_aborted || !self->Running()) return;
                              if (ec) {
                                  // Out of descriptors, say: the listener tries again shortly instead of spinning.
                                  if (self->Log.Admit("accept", SteadyClockMs()))
                                      Warn("remote control: accepting a connection failed: " + ec.message());
                                  // Stop cancels this timer, and the cancelled wait then starts no
                                  // further Accept.
                                  self->RetryTimer.expires_after(std::chrono::milliseconds(100));
                                  self->RetryTimer.async_wait([self](beast::error_code wait) {
                                      if (!wait) self->Accept();
                                  });
                                  return;
                              }
                              self->Admit(std::move(socket));
                              // The next accept is queued after admitting, so one accept is always
                              // pending while the server runs.
                              self->Accept();
                          });
}

// Admission is decided under one lock: the per-address cap first, then the total cap, where a full
// table may still admit by closing an idle connection of the most connected address. With
// MaxConnections 4 held as A, A, B, B, a new C evicts an idle A (2 > 0 + 1), but a third B is
// refused (2 > 1 + 1 fails).
void Shared::Admit(tcp::socket socket) {
    const std::string peer = PeerText(socket);
    std::shared_ptr<HttpSession> victim;
    std::optional<std::uint64_t> serial;
    const char* refusal = nullptr;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        // count comes first so the lookup does not insert a zero entry for a peer that may be
        // refused.
        const std::size_t mine = PerAddress.count(peer) ? PerAddress[peer] : 0;
        if (mine >= Limits.MaxConnectionsPerAddress) {
            refusal = "too many connections from this address";
        } else if (Slots.size() >= Limits.MaxConnections) {
            // Full: an idle connection of the address that holds the most makes room, so that
            // one host's idle sockets cannot keep everybody else out.
            const auto heaviest = std::max_element(PerAddress.begin(), PerAddress.end(),
                                                   [](const auto& a, const auto& b) { return a.second < b.second; });
            // The heaviest address must hold at least two more than the newcomer; with only one
            // more, evicting would just swap their counts.
            if (heaviest != PerAddress.end() && heaviest->second > mine + 1) {
                for (auto& [number, slot] : Slots) {
                    if (slot.Address != heaviest->first || !slot.Idle) continue;
                    victim = slot.Session.lock();
                    // A slot whose session is not stored yet or is already gone is passed over.
                    if (!victim) continue;
                    // Idle is cleared so a second Admit does not pick the same victim before its
                    // close takes effect.
                    slot.Idle = false;
                    break;
                }
            }
            if (!victim) refusal = "too many connections";
        }
        if (refusal == nullptr) {
            // The new slot counts at once, while the victim's slot stays until its session ends,
            // so Slots can hold one more than MaxConnections for a moment.
            serial = NextSerial++;
            Slots[*serial] = Slot{peer, {}, false};
            ++PerAddress[peer];
        }
    }
    if (refusal != nullptr) {
        if (Log.Admit(refusal, SteadyClockMs())) Note(peer + " refused: " + refusal);
        beast::error_code ec;
        // A refused socket is closed without any reply.
        socket.close(ec);
        return;
    }
    if (victim) {
        if (Log.Admit("made room", SteadyClockMs())) Note("an idle connection closed to make room for " + peer);
        victim->Close();
    }
    auto session =
        std::make_shared<HttpSession>(std::move(socket), shared_from_this(), Ticket(shared_from_this(), *serial), peer);
    {
        const std::lock_guard<std::mutex> guard(Lock);
        // Between the two locks the slot exists without a session, and eviction and Stop both skip
        // it.
        Slots[*serial].Session = session;
    }
    session->Run();
}

// Removes the slot and lowers its address's count, erasing the count at zero, so PerAddress holds
// only addresses that have connections.
void Shared::Release(std::uint64_t serial) {
    const std::lock_guard<std::mutex> guard(Lock);
    const auto slot = Slots.find(serial);
    if (slot == Slots.end()) return;
    const auto count = PerAddress.find(slot->second.Address);
    if (count != PerAddress.end() && --count->second == 0) PerAddress.erase(count);
    Slots.erase(slot);
}

void Shared::SetIdle(std::uint64_t serial, bool idle) {
    const std::lock_guard<std::mutex> guard(Lock);
    const auto slot = Slots.find(serial);
    if (slot != Slots.end()) slot->second.Idle = idle;
}

void Shared::Upgraded(std::uint64_t serial) {
    const std::lock_guard<std::mutex> guard(Lock);
    const auto slot = Slots.find(serial);
    if (slot == Slots.end()) return;
    slot->second.Session.reset();
    slot->second.Idle = false;
}

// Expired entries are pruned first, so clients that ended without Leave do not count against
// MaxClients.
bool Shared::Join(const std::shared_ptr<WsSession>& client) {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        if (Stopping) return false;
        std::erase_if(Clients, [](const std::weak_ptr<WsSession>& c) { return c.expired(); });
        if (Clients.size() >= Limits.MaxClients) return false;
        Clients.push_back(client);
        ClientCount = static_cast<int>(Clients.size());
    }
    // ClientsChanged runs outside the lock, since it takes the lock again through Running before
    // calling the link.
    ClientsChanged();
    return true;
}

// Removes this client and every expired entry; each weak_ptr is locked to compare it by address.
void Shared::Leave(const WsSession* client) {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        std::erase_if(Clients, [client](const std::weak_ptr<WsSession>& c) {
            const auto held = c.lock();
            return !held || held.get() == client;
        });
        ClientCount = static_cast<int>(Clients.size());
    }
    ClientsChanged();
}

void Shared::ClientsChanged() {
    // No client-count callbacks are made once Stop has begun.
    if (Running() && Links.ClientsChanged) Links.ClientsChanged(ClientCount);
}

// A null state only requests a broadcast. While one is pending, calls just replace the state and
// the pending broadcast sends the newest. With a MinBroadcastInterval of 100 ms and the last
// broadcast 30 ms ago, the timer waits 70 ms; 150 ms ago, it fires at once.
void Shared::Publish(std::shared_ptr<const std::string> state) {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        if (state) {
            State = state;
            Api.SetState(std::move(state));
        }
        if (Stopping || BroadcastPending) return;
        BroadcastPending = true;
    }
    const auto wait = LastBroadcast + Limits.MinBroadcastInterval - Clock::now();
    Timer.expires_after(std::max<Clock::duration>(wait, Clock::duration::zero()));
    Timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Broadcast();
    });
}

void Shared::PublishVenue(std::shared_ptr<const std::string> venue) {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Venue = venue;
        Api.SetVenue(std::move(venue));
    }
    // The same pace as the state: one timer sends whichever changed.
    Publish(nullptr);
}

// Builds the state message and the venue message and sends each only when it differs from the last
// one sent, so a broadcast may send none, one or both.
void Shared::Broadcast() {
    std::vector<std::shared_ptr<const std::string>> messages;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        BroadcastPending = false;
        if (Stopping) return;
        std::string text = StateMessage(*State);
        if (text != LastMessage) {
            LastMessage = text;
            messages.push_back(std::make_shared<const std::string>(std::move(text)));
        }
        if (Venue) {
            // The venue JSON is joined into the message as text, so Venue must itself be JSON for
            // the message to parse.
            std::string venue = "{\"payload\":" + *Venue + ",\"tag\":\"venue\"}";
            if (venue != LastVenueMessage) {
                LastVenueMessage = venue;
                messages.push_back(std::make_shared<const std::string>(std::move(venue)));
            }
        }
    }
    if (messages.empty()) return;
    // LastBroadcast moves only when something was sent, so an unchanged publish does not delay the
    // next broadcast.
    LastBroadcast = Clock::now();
    for (const auto& message : messages) SendToAll(message);
}

// Clients are collected under the lock and sent to outside it; each Send only posts to its
// client's strand.
void Shared::SendToAll(const std::shared_ptr<const std::string>& message) {
    std::vector<std::shared_ptr<WsSession>> clients;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        for (const auto& c : Clients)
            if (auto held = c.lock()) clients.push_back(std::move(held));
    }
    for (const auto& client : clients) client->Send(message);
}

// Sets Stopping first, under the lock, so Dispatch, Upgrade, Join and Publish turn back from then
// on; sessions and clients are gathered under the lock and closed outside it, each close posted to
// its own strand.
void Shared::Stop() {
    std::vector<std::shared_ptr<HttpSession>> sessions;
    std::vector<std::shared_ptr<WsSession>> clients;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        for (auto& [serial, slot] : Slots)
            if (auto held = slot.Session.lock()) sessions.push_back(std::move(held));
        for (const auto& c : Clients)
            if (auto held = c.lock()) clients.push_back(std::move(held));
    }
    beast::error_code ec;
    Acceptor.close(ec);
    Timer.cancel();
    RetryTimer.cancel();
    for (const auto& session : sessions) session->Close();
    for (const auto& client : clients) client->Close();
}

RemoteServer::RemoteServer(NetworkThread& thread, RemoteServerLinks links, std::span<const RemotePageFile> pages,
                           RemoteServerLimits limits)
    : FThread(thread), FShared(std::make_shared<Shared>(thread.Context(), std::move(links), pages, limits)) {}

RemoteServer::~RemoteServer() {
    // Stop runs on the network thread; the Shared object lives on in its sessions' references
    // until they end.
    FThread.Call([shared = FShared] { shared->Stop(); });
}

// Runs on the network thread. With no address it tries an IPv6 socket that also takes IPv4, then
// plain IPv4 if that fails; an address already in use ends the attempt at once, since the IPv4
// socket would meet the same port. Port 0 yields the port the system chose.
bool RemoteServer::Start(const std::string& address, std::uint16_t port, std::string* error) {
    const auto result = FThread.Call([this, &address, port]() -> std::pair<std::uint16_t, std::string> {
        beast::error_code ec;
        std::vector<tcp::endpoint> endpoints;
        if (address.empty()) {
            // Every address: IPv6 and IPv4 on one socket where the machine has IPv6.
            endpoints = {tcp::endpoint(tcp::v6(), port), tcp::endpoint(tcp::v4(), port)};
        } else {
            const net::ip::address parsed = net::ip::make_address(address, ec);
            if (ec) return {0, "\"" + address + "\" is not an address to listen on"};
            endpoints = {tcp::endpoint(parsed, port)};
        }
        std::string why;
        for (const tcp::endpoint& endpoint : endpoints) {
            tcp::acceptor& acceptor = FShared->Acceptor;
            // Closing first means each endpoint starts from a closed acceptor, even after the
            // previous one failed.
            acceptor.close(ec);
            acceptor.open(endpoint.protocol(), ec);
            if (!ec && endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(false), ec);
            if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
            if (!ec) acceptor.bind(endpoint, ec);
            if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
            if (!ec) {
                FShared->Accept();
                return {acceptor.local_endpoint().port(), {}};
            }
            why = ec.message();
            if (ec == net::error::address_in_use) break;
        }
        const std::string shown = address.empty() ? std::string("every address") : address;
        return {0, "cannot listen on " + shown + " port " + std::to_string(port) + ": " + why};
    });
    // A bound socket never reports port 0, so 0 signals failure here.
    if (result.first == 0) {
        *error = result.second;
        Warn("remote control not started: " + *error);
        return false;
    }
    FPort = result.first;
    Note("remote control listening on " + (address.empty() ? std::string("every address") : address) + " port " +
         std::to_string(FPort));
    return true;
}

int RemoteServer::ClientCount() const { return FShared->ClientCount; }

// The API gets the venue at once under the lock, so HTTP requests see it before the posted
// broadcast runs.
void RemoteServer::PublishVenue(std::string venueJson) {
    auto venue = std::make_shared<const std::string>(std::move(venueJson));
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->Api.SetVenue(venue);
    }
    FThread.Post([shared = FShared, venue] { shared->PublishVenue(venue); });
}

// Sent to every client as is, without Broadcast's check for repeated text, and dropped once the
// server is stopping.
void RemoteServer::Broadcast(std::string message) {
    FThread.Post([shared = FShared, message = std::make_shared<const std::string>(std::move(message))] {
        if (shared->Running()) shared->SendToAll(message);
    });
}

void RemoteServer::SetTokens(std::string control, std::string view) {
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Api.SetTokens(std::move(control), std::move(view));
}

void RemoteServer::SetHostNames(std::vector<std::string> names) {
    const std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Api.SetHostNames(std::move(names));
}

void RemoteServer::PublishState(std::string stateJson) {
    auto state = std::make_shared<const std::string>(std::move(stateJson));
    {
        // GET /api/state sees it at once; the broadcast's timer is the network thread's.
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->State = state;
        FShared->Api.SetState(state);
    }
    // The network thread then arms the paced broadcast.
    FThread.Post([shared = FShared, state] { shared->Publish(state); });
}

}  // namespace lecterna
