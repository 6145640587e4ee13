// What the teleprompter link needs of a client transport: conversations with a server,
// starting the server's program, the hot link and pokes. The D-Bus transport implements it;
// the tests use a scripted one, so the link's rules run without a bus.
#pragma once

#include <functional>
#include <string>

namespace lecterna {

class DdeClientTransport {
public:
    virtual ~DdeClientTransport() = default;

    // Ends the conversation held, if any, without a close event.
    virtual void CloseConversation() = 0;
    // Opens a conversation with the service on the topic if its server is there now;
    // true when a conversation is open.
    virtual bool OpenConversation(const std::string& service, const std::string& topic) = 0;
    // Starts the program named `program` once, with `argument` as its only argument;
    // true when it started.
    virtual bool StartServerProgram(const std::string& program, const std::string& argument) = 0;
    // Watches, without blocking, for the service's server to come up on the topic after a
    // start, for a bounded time. `ended` is called once, later, from the user-interface
    // thread's event loop (never from inside this call): true when the server came, false
    // when the time passed. A new watch, or CancelServiceWatch, replaces the one under way
    // and its `ended` is never called.
    virtual void WatchForService(const std::string& service, const std::string& topic,
                                 std::function<void(bool appeared)> ended) = 0;
    virtual void CancelServiceWatch() = 0;
    // Starts the hot link on the item, waiting a bounded time; false when refused.
    virtual bool StartAdvise(const std::string& item) = 0;
    // Sends the bytes to the item without waiting for the peer.
    virtual void PokeAsync(const std::string& item, const std::string& data) = 0;
};

}  // namespace lecterna
