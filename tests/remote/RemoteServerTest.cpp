// The network room over real sockets on loopback, with the bad input a venue network sends:
// headers too long, too many or too slow, bodies declared, chunked or sent over the limit,
// kept-open connections that try again, floods of idle sockets, WebSocket upgrades without a
// token and frames that are unmasked, too long or out of order. Each is refused or closed, and
// a real client is still served. Times are shortened so that a timeout is seen in a second.
#include "NetworkThread.h"
#include "RemoteServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/StateDocument.h"

namespace lecterna {
namespace {

using namespace std::chrono_literals;

constexpr char kToken[] = "Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4";
const RemotePageFile kPages[] = {{"/", "text/html; charset=utf-8", "<title>Lecterna remote</title>"}};

// A blocking socket from a chosen loopback address, read with a deadline.
class Client {
public:
    explicit Client(std::uint16_t port, const char* from = "127.0.0.1") {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        Connected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~Client() { ::close(FSocket); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Send(const std::string& bytes) {
        return ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything that arrives until `until` is in it, the peer closes, or the time is up.
    std::string Read(std::chrono::milliseconds within, const std::string& until = "\r\n\r\n") {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!until.empty() && FReceived.find(until) != std::string::npos) break;
            pollfd p{FSocket, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) break;
            char buffer[65536];
            const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                Closed = true;
                break;
            }
            FReceived.append(buffer, static_cast<std::size_t>(n));
        }
        return FReceived;
    }
    // An HTTP answer: its header, and its body when Content-Length says how long (none to a
    // HEAD).
    std::string Answer(std::chrono::milliseconds within = 5000ms, bool head = false) {
        Read(within);
        const std::size_t end = FReceived.find("\r\n\r\n");
        if (end == std::string::npos) return std::exchange(FReceived, {});
        const std::size_t at = FReceived.find("Content-Length: ");
        std::size_t length = 0;
        if (at != std::string::npos && at < end && !head) length = std::stoul(FReceived.substr(at + 16));
        while (FReceived.size() < end + 4 + length && !Closed) Read(within, {});
        std::string answer = FReceived.substr(0, end + 4 + length);
        FReceived.erase(0, answer.size());
        return answer;
    }
    // Closed by the server: a read finds the end (or a reset) within the time.
    bool ClosedWithin(std::chrono::milliseconds within) {
        Read(within, {});
        return Closed;
    }
    std::string Received() const { return FReceived; }

    bool Connected = false;
    bool Closed = false;

private:
    int FSocket = -1;
    std::string FReceived;
};

std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

int Status(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::stoi(answer.substr(9, 3));
}

// A masked client frame (RFC 6455), or an unmasked one when asked.
std::string Frame(std::uint8_t opcode, const std::string& payload, bool fin = true, bool masked = true) {
    std::string f;
    f += static_cast<char>((fin ? 0x80 : 0) | opcode);
    const std::uint8_t mask = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        f += static_cast<char>(mask | payload.size());
    } else if (payload.size() < 65536) {
        f += static_cast<char>(mask | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xff);
    } else {
        f += static_cast<char>(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((payload.size() >> shift) & 0xff);
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    if (masked) f.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return f;
}

const std::string kUpgrade = std::string("GET /api/events?token=") + kToken +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

class RemoteServerTest : public ::testing::Test {
protected:
    void Start(RemoteServerLimits limits = {}) {
        RemoteServerLinks links;
        // As the program does: the command goes to another thread, and its answer comes back.
        links.RunCommand = [this](RemoteCommandRequest request, std::function<void(RemoteReply)> answer) {
            std::thread([this, request, answer] {
                {
                    const std::lock_guard<std::mutex> guard(FLock);
                    FCommands.push_back(DescribeRemoteCommand(request.Command));
                }
                answer(RemoteCommandReply(RequestOutcome::Accepted));
            }).detach();
        };
        server = std::make_unique<RemoteServer>(network, std::move(links), kPages, limits);
        server->SetTokens(kToken, "");
        server->PublishState("{\"speaker\":\"Chair\"}");
        std::string error;
        ASSERT_TRUE(server->Start("127.0.0.1", 0, &error)) << error;
        port = server->Port();
    }
    void TearDown() override {
        server.reset();
        // Detached answers finish before the fixture's members go.
        std::this_thread::yield();
    }
    std::vector<std::string> Commands() {
        const std::lock_guard<std::mutex> guard(FLock);
        return FCommands;
    }
    // A real client's state request, answered.
    void StillServed(const char* from = "127.0.0.9") {
        Client c(port, from);
        ASSERT_TRUE(c.Connected);
        c.Send(Get("/api/state", std::string("Authorization: Bearer ") + kToken + "\r\n"));
        const std::string answer = c.Answer();
        EXPECT_EQ(Status(answer), 200) << answer;
        EXPECT_NE(answer.find("{\"speaker\":"), std::string::npos) << answer;
    }

    NetworkThread network;
    std::unique_ptr<RemoteServer> server;
    std::uint16_t port = 0;
    std::mutex FLock;
    std::vector<std::string> FCommands;
};

TEST_F(RemoteServerTest, ARequestIsAnsweredAndACommandCrossesToTheOtherThreadAndBack) {
    Start();
    Client c(port);
    c.Send(Get("/"));
    const std::string page = c.Answer();
    EXPECT_EQ(Status(page), 200);
    EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    EXPECT_NE(page.find("<title>Lecterna remote</title>"), std::string::npos);
    // The same connection, kept open: a command.
    c.Send(std::string("POST /api/preset/take HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") + kToken +
           "\r\nContent-Length: 13\r\n\r\n{\"preset\": 5}");
    const std::string taken = c.Answer();
    EXPECT_EQ(Status(taken), 202) << taken;
    EXPECT_NE(taken.find("{\"accepted\":true}"), std::string::npos);
    EXPECT_EQ(Commands(), std::vector<std::string>{"take preset 5"});
    // HEAD: the length of what GET would send, and no body.
    c.Send("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string head = c.Answer(5000ms, true);
    EXPECT_EQ(Status(head), 200);
    EXPECT_NE(head.find("Content-Length: 30"), std::string::npos) << head;
    EXPECT_EQ(head.find("<title>"), std::string::npos);
}

TEST_F(RemoteServerTest, EveryRequestOnAConnectionMeetsTheLimitsNotOnlyTheFirst) {
    Start();
    const std::string bigHeader = "X-Padding: " + std::string(9000, 'a') + "\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 100; ++i) manyHeaders += "X-H" + std::to_string(i) + ": 1\r\n";
    const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
    struct Case {
        const char* Name;
        std::vector<std::string> Sends;  // on one connection, in turn
        int Status;                      // of the last answer
    };
    const std::string post = "POST /api/abort HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth;
    const Case cases[] = {
        {"a header over 8 KiB", {Get("/", bigHeader)}, 431},
        {"a header over 8 KiB in two sends",
         {"GET / HTTP/1.1\r\nX-Padding: " + std::string(5000, 'a'), std::string(5000, 'a') + "\r\n\r\n"},
         431},
        {"a second request's header over 8 KiB", {Get("/"), Get("/", bigHeader)}, 431},
        {"a hundred headers", {Get("/", manyHeaders)}, 431},
        {"a declared body over 4 KiB", {post + "Content-Length: 16777216\r\n\r\n"}, 413},
        {"a second request's declared body over 4 KiB", {Get("/"), post + "Content-Length: 5000\r\n\r\n"}, 413},
        {"a chunked body over 4 KiB",
         {post + "Transfer-Encoding: chunked\r\n\r\n1000\r\n" + std::string(4096, ' ') + "\r\n10\r\n" +
          std::string(16, ' ') + "\r\n0\r\n\r\n"},
         413},
        {"a chunked body within 4 KiB", {post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"}, 202},
        {"a second chunked request over 4 KiB",
         {Get("/"), post + "Transfer-Encoding: chunked\r\n\r\n2000\r\n" + std::string(8192, ' ') + "\r\n0\r\n\r\n"},
         413},
        {"a malformed request line", {"GET\r\n\r\n"}, 400},
        {"a malformed length", {post + "Content-Length: lots\r\n\r\n"}, 400},
    };
    for (const Case& c : cases) {
        Client client(port);
        std::string answer;
        for (const std::string& bytes : c.Sends) {
            client.Send(bytes);
            if (&bytes != &c.Sends.back()) {
                if (c.Sends.size() > 1 && bytes.find("\r\n\r\n") != std::string::npos) answer = client.Answer();
                continue;
            }
            answer = client.Answer();
        }
        EXPECT_EQ(Status(answer), c.Status) << c.Name << "\n" << answer.substr(0, 200);
        if (c.Status >= 400) {
            EXPECT_TRUE(client.ClosedWithin(2000ms)) << c.Name;
        }
    }
    StillServed();
}

TEST_F(RemoteServerTest, SlowAndIdleConnectionsAreClosedInTime) {
    RemoteServerLimits limits;
    limits.HeaderTime = 600ms;
    limits.IdleTime = 900ms;
    Start(limits);
    // One byte at a time never finishes its header within the header's time.
    Client slow(port);
    bool closed = false;
    for (const char c : std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
        if (!slow.Send(std::string(1, c)) || slow.ClosedWithin(100ms)) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed || slow.ClosedWithin(1000ms));
    // A kept-open connection that says nothing more is closed after the idle time.
    Client idle(port);
    idle.Send(Get("/"));
    EXPECT_EQ(Status(idle.Answer()), 200);
    EXPECT_TRUE(idle.ClosedWithin(3000ms));
    StillServed();
}

TEST_F(RemoteServerTest, AFloodOfIdleSocketsFromOneHostShutsNobodyElseOut) {
    Start();
    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 300; ++i) flood.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    // Another address is served, again and again, while they stay.
    for (int i = 0; i < 5; ++i) StillServed(i % 2 ? "127.0.0.3" : "127.0.0.4");
    // The flood itself was held to the per-address cap: the rest were closed at once.
    int closed = 0;
    for (auto& c : flood)
        if (c->ClosedWithin(10ms)) ++closed;
    EXPECT_GE(closed, 300 - 64);
    // A host with as many as it may have, and the total full: an idle one gives way.
    flood.clear();
    RemoteServerLimits small;
    small.MaxConnections = 10;
    small.MaxConnectionsPerAddress = 8;
    server.reset();
    Start(small);
    std::vector<std::unique_ptr<Client>> many;
    for (int i = 0; i < 8; ++i) many.push_back(std::make_unique<Client>(port, "127.0.0.2"));
    many.push_back(std::make_unique<Client>(port, "127.0.0.5"));
    many.push_back(std::make_unique<Client>(port, "127.0.0.6"));
    // Let the server take all ten in before the newcomer.
    for (auto& c : many) {
        c->Send(Get("/"));
        EXPECT_EQ(Status(c->Answer()), 200);
    }
    StillServed("127.0.0.7");
}

TEST_F(RemoteServerTest, TheWebSocketIsRefusedBeforeTheHandshakeAndReadsOnlyProperFrames) {
    RemoteServerLimits limits;
    limits.MaxClients = 2;
    Start(limits);
    {
        Client noToken(port);
        std::string upgrade = kUpgrade;
        upgrade.replace(upgrade.find(kToken), std::strlen(kToken), "wrong");
        noToken.Send(upgrade);
        const std::string answer = noToken.Answer();
        EXPECT_EQ(Status(answer), 401) << answer;
        EXPECT_TRUE(noToken.ClosedWithin(2000ms));
    }
    struct Case {
        const char* Name;
        std::string Frame;
    };
    const Case cases[] = {
        {"an unmasked frame", Frame(0x1, "hello", true, false)},
        {"a frame over 4 KiB", Frame(0x1, std::string(5000, 'x'))},
        {"a 64 MiB frame announced", Frame(0x1, std::string(70'000, 'x')).substr(0, 20)},
        {"a continuation without a start", Frame(0x0, "orphan")},
        {"fragments over 4 KiB together",
         Frame(0x1, std::string(3000, 'x'), false) + Frame(0x0, std::string(3000, 'x'))},
    };
    for (const Case& c : cases) {
        Client ws(port);
        ws.Send(kUpgrade);
        const std::string handshake = ws.Answer();
        ASSERT_EQ(Status(handshake), 101) << c.Name << handshake;
        // The state comes first.
        EXPECT_NE(ws.Read(2000ms, "Chair").find("{\"payload\":{\"speaker\":\"Chair\"},\"tag\":\"state\"}"),
                  std::string::npos)
            << c.Name;
        ws.Send(c.Frame);
        EXPECT_TRUE(ws.ClosedWithin(3000ms)) << c.Name;
    }
    // Two may listen; a third is told to try again later (1013).
    Client first(port), second(port), third(port);
    for (Client* c : {&first, &second, &third}) {
        c->Send(kUpgrade);
        ASSERT_EQ(Status(c->Answer()), 101);
    }
    const std::string refused = third.Read(3000ms, std::string("\x03\xf5", 2));
    EXPECT_NE(refused.find(std::string("\x88", 1)), std::string::npos);
    EXPECT_NE(refused.find(std::string("\x03\xf5", 2)), std::string::npos) << "close code 1013";
    EXPECT_EQ(server->ClientCount(), 2);
    // A proper masked message is read and dropped; the client stays and hears of changes.
    first.Send(Frame(0x1, "ignored"));
    server->PublishState("{\"speaker\":\"Keynote\"}");
    EXPECT_NE(first.Read(3000ms, "Keynote").find("Keynote"), std::string::npos);
    StillServed();
}

TEST_F(RemoteServerTest, AFailedBindSaysWhyAndAnotherServerStillStarts) {
    Start();
    RemoteServer second(network, {}, kPages);
    std::string error;
    EXPECT_FALSE(second.Start("127.0.0.1", port, &error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    RemoteServer third(network, {}, kPages);
    EXPECT_FALSE(third.Start("not an address", 0, &error));
    EXPECT_NE(error.find("not an address to listen on"), std::string::npos) << error;
}

}  // namespace
}  // namespace lecterna
