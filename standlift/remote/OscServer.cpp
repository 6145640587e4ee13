// The OSC socket's reads and writes. Each datagram is handled as it arrives; a flood costs
// the network thread its decoding, never the user-interface thread, and the kernel's receive
// buffer holds (and drops) what arrives faster than that.
#include "OscServer.h"

#include "NetworkThread.h"
#include "PeerAddress.h"
#include "remote/LogThrottle.h"
#include "remote/OscCommand.h"
#include "remote/SteadyClock.h"
#include "shell/CoreLog.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>

namespace lecterna {
namespace {

namespace net = boost::asio;
using udp = net::ip::udp;
using Clock = std::chrono::steady_clock;

// Info and warning lines in the Remote area of the core log.
void Note(const std::string& line) { CoreLog(CoreLogArea::Remote, line, CoreLogLevel::Info); }
void Warn(const std::string& line) { CoreLog(CoreLogArea::Remote, line, CoreLogLevel::Warning); }

// Builds the allow-list key and the log text for a datagram's sender. A v4-mapped IPv6 peer is
// unmapped first, so it matches IPv4 entries. IPv6 text is bracketed before the port, as in
// "[::1]:9000".
OscSender SenderOf(const udp::endpoint& from) {
    OscSender sender;
    const net::ip::address address = Unmapped(from.address());
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        // For IPv4 only the first four bytes are written; the rest keep what the
        // default-constructed OscSender holds.
        std::copy(bytes.begin(), bytes.end(), sender.Address.Bytes.begin());
        sender.Address.V6 = false;
        sender.Text = address.to_string() + ":" + std::to_string(from.port());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), sender.Address.Bytes.begin());
        sender.Address.V6 = true;
        sender.Text = "[" + address.to_string() + "]:" + std::to_string(from.port());
    }
    return sender;
}

}  // namespace

// Socket, timers and feedback state, held by shared_ptr so that each pending handler keeps them
// alive through shared_from_this. OscServer's destructor closes and cancels on the network thread,
// and the last handler to finish releases them. After construction, everything but Sent is touched
// only from tasks run on the network thread.
struct OscServer::Shared : std::enable_shared_from_this<OscServer::Shared> {
    Shared(net::io_context& context, OscServerLinks links)
        : Links(std::move(links)), Socket(context), LogTimer(context), FeedbackTimer(context) {}

    // Each completion starts the next read, so one receive stays outstanding until an abort or
    // Stopped ends the chain.
    void Receive() {
        Socket.async_receive_from(net::buffer(Buffer), From,
                                  [self = shared_from_this()](boost::system::error_code ec, std::size_t size) {
                                      // operation_aborted arrives when the destructor closes the
                                      // socket; Stopped also covers a completion that was already
                                      // queued.
                                      if (ec == net::error::operation_aborted || self->Stopped) return;
                                      if (ec) {
                                          // A refused feedback datagram comes back as an error on the next read.
                                          if (self->Log.Admit("read", SteadyClockMs()))
                                              Note("OSC socket: " + ec.message());
                                      } else {
                                          self->Datagram(size);
                                      }
                                      // Any other error is logged and reading goes on.
                                      self->Receive();
                                  });
    }

    // Commands go to RunCommands only when the datagram named at least one and a link is set.
    void Datagram(std::size_t size) {
        const OscSender sender = SenderOf(From);
        std::vector<RemoteCommand> commands;
        Dispatch.Handle(Buffer.data(), size, sender, commands);
        if (!commands.empty() && Links.RunCommands) Links.RunCommands(std::move(commands), sender.Text);
        // The flush is armed for every datagram, dropped ones included, since drops are what the
        // throttle holds back.
        FlushSoon();
    }

    // Counts of log lines held back are written when their window ends.
    void FlushSoon() {
        // LogTimerSet keeps at most one flush wait outstanding; after it fires it re-arms only
        // while Dispatch still holds lines.
        if (LogTimerSet) return;
        LogTimerSet = true;
        LogTimer.expires_after(std::chrono::seconds(1));
        LogTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            self->LogTimerSet = false;
            // A cancelled wait neither flushes nor re-arms.
            if (!ec && self->Dispatch.FlushLog()) self->FlushSoon();
        });
    }

    // Always keeps the newest state but arms at most one wait; the send reads Latest when it
    // fires, so several publishes within one interval go out as one send.
    void Publish(ShowState state) {
        Latest = std::move(state);
        if (!Target || FeedbackPending) return;
        FeedbackPending = true;
        // Example: a send 40 ms ago gives a 60 ms wait. With LastSend still at its default the
        // wait is negative and clamped to zero, so the first publish goes out at once.
        const auto wait = LastSend + kMinFeedbackInterval - Clock::now();
        FeedbackTimer.expires_after(std::max<Clock::duration>(wait, Clock::duration::zero()));
        FeedbackTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            self->FeedbackPending = false;
            if (!ec) self->SendFeedback();
        });
    }

    // Sent synchronously from the receiving socket, so feedback carries its port; an error is
    // logged through the throttle, not thrown.
    void Send(const osc::OutboundPacketStream& packet) {
        boost::system::error_code ec;
        Socket.send_to(net::buffer(packet.Data(), packet.Size()), *Target, 0, ec);
        if (!ec) {
            ++Sent;
            return;
        }
        if (Log.Admit("feedback", SteadyClockMs()))
            Warn("OSC feedback to " + Target->address().to_string() + ":" + std::to_string(Target->port()) +
                 " failed: " + ec.message());
    }

    void SendFeedback() {
        if (!Target || !Latest) return;
        // Stamped before sending, so the interval counts from the start of this send.
        LastSend = Clock::now();
        const ShowState& now = *Latest;
        // One 2048-byte buffer is reused by each packet in turn; oscpack throws osc::Exception
        // when a message does not fit.
        std::array<char, 2048> bytes{};
        try {
            if (!Last || Last->Speaker != now.Speaker) {
                osc::OutboundPacketStream packet(bytes.data(), bytes.size());
                // A speaker text longer than a datagram's room is cut, never lost whole.
                packet << osc::BeginMessage(kOscSpeaker.data()) << now.Speaker.substr(0, 1500).c_str()
                       << osc::EndMessage;
                Send(packet);
            }
            for (std::size_t i = 0; i < now.Stands.size(); ++i) {
                const StandView& stand = now.Stands[i];
                // A stand is sent when there was no previous state, when its index lies beyond the
                // previous list, or when its actual or target changed.
                if (Last && i < Last->Stands.size() && Last->Stands[i].Actual == stand.Actual &&
                    Last->Stands[i].Target == stand.Target)
                    continue;
                osc::OutboundPacketStream packet(bytes.data(), bytes.size());
                const std::string path = std::string(kOscStandPrefix) + std::to_string(stand.Stand);
                packet << osc::BeginMessage(path.c_str()) << static_cast<osc::int32>(stand.Actual)
                       << static_cast<osc::int32>(stand.Target) << osc::EndMessage;
                Send(packet);
            }
        } catch (const osc::Exception& e) {
            if (Log.Admit("feedback", SteadyClockMs())) Warn(std::string("OSC feedback not sent: ") + e.what());
        }
        // Last becomes the published state even after an exception, so a value that failed goes
        // out again only once it changes or a new target clears Last.
        Last = Latest;
    }

    OscServerLinks Links;
    udp::socket Socket;
    net::steady_timer LogTimer;
    net::steady_timer FeedbackTimer;
    // Large enough for any ordinary UDP payload.
    std::array<char, 65536> Buffer{};
    udp::endpoint From;
    OscDispatch Dispatch;
    LogThrottle Log;
    bool LogTimerSet = false;
    bool Stopped = false;
    std::optional<udp::endpoint> Target;
    std::optional<ShowState> Latest;
    std::optional<ShowState> Last;
    Clock::time_point LastSend{};
    bool FeedbackPending = false;
    // Atomic because FeedbackSent reads it on another thread through OscServer's reference.
    std::atomic<int> Sent{0};
};

// FSent is bound to the counter inside Shared, which lives as long as FShared.
OscServer::OscServer(NetworkThread& thread, OscServerLinks links)
    : FThread(thread), FShared(std::make_shared<Shared>(thread.Context(), std::move(links))), FSent(FShared->Sent) {}

// Call waits until the socket is closed and both timers are cancelled on the network thread; their
// handlers then see an error or Stopped, and the last of them releases Shared.
OscServer::~OscServer() {
    FThread.Call([shared = FShared] {
        shared->Stopped = true;
        boost::system::error_code ec;
        shared->Socket.close(ec);
        shared->LogTimer.cancel();
        shared->FeedbackTimer.cancel();
    });
}

bool OscServer::Start(const std::string& address, int port, std::string* error) {
    // Runs on the network thread, where the socket's context runs. The pair carries the bound
    // port, 0 for a send-only socket, or -1 with the reason.
    const auto result = FThread.Call([this, &address, port]() -> std::pair<int, std::string> {
        boost::system::error_code ec;
        // An empty address binds every IPv4 address; a given IPv6 address opens an IPv6 socket.
        net::ip::address bindTo = net::ip::address_v4::any();
        if (!address.empty()) {
            bindTo = net::ip::make_address(address, ec);
            if (ec) return {-1, "\"" + address + "\" is not an address to listen on"};
        }
        udp::socket& socket = FShared->Socket;
        socket.open(bindTo.is_v6() ? udp::v6() : udp::v4(), ec);
        // With port 0 the socket is opened but not bound here.
        if (!ec && port != 0) socket.bind(udp::endpoint(bindTo, static_cast<unsigned short>(port)), ec);
        if (ec) {
            const std::string why = ec.message();
            socket.close(ec);
            return {-1, "UDP port " + std::to_string(port) + " of " +
                            (address.empty() ? std::string("every address") : address) + " cannot be bound: " + why};
        }
        // With port 0 no read is started, so nothing is received.
        if (port == 0) return {0, {}};
        FShared->Receive();
        // The port is read back from the socket after binding.
        return {socket.local_endpoint(ec).port(), {}};
    });
    if (result.first < 0) {
        *error = result.second;
        Warn("OSC not started: " + *error);
        return false;
    }
    FPort = result.first;
    // Feedback still works when nothing is received; only the listening log line is skipped.
    FReceiving = port != 0;
    if (FReceiving)
        Note("OSC listens on UDP port " + std::to_string(FPort) + " of " +
             (address.empty() ? std::string("every IPv4 address") : address));
    return true;
}

void OscServer::SetAllowList(OscAllowList list) {
    // Posted, not waited for: the new list applies from the next datagram the network thread
    // handles.
    FThread.Post(
        [shared = FShared, list = std::move(list)]() mutable { shared->Dispatch.SetAllowList(std::move(list)); });
}

void OscServer::SetFeedbackTarget(std::optional<OscTarget> target) {
    FThread.Post([shared = FShared, target = std::move(target)] {
        // Last is cleared so that the first send after any target change carries the speaker and
        // every stand.
        shared->Last.reset();
        shared->Target.reset();
        if (!target) return;
        boost::system::error_code ec;
        const auto host =
            target->Host == "localhost" ? net::ip::make_address("127.0.0.1") : net::ip::make_address(target->Host, ec);
        if (ec) return;
        shared->Target = udp::endpoint(host, static_cast<unsigned short>(target->Port));
        // Publishing the held state again schedules that full send at once when a state is already
        // known.
        if (shared->Latest) shared->Publish(*shared->Latest);
    });
}

void OscServer::PublishState(const ShowState& state) {
    // The state is copied into the task, so the caller's object may change right away.
    FThread.Post([shared = FShared, state] { shared->Publish(state); });
}

}  // namespace lecterna
