// What the teleprompter link needs of a client transport: conversations with a server,
// starting the server's program, the hot link on an item and pokes. The D-Bus transport
// implements it; the tests use a scripted one, so the link's rules run without a bus.
#pragma once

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
    // Waits a bounded time for the service's server to appear; true when it did.
    virtual bool WaitForService(const std::string& service) = 0;
    // Starts the hot link on the item, waiting a bounded time; false when refused.
    virtual bool StartAdvise(const std::string& item) = 0;
    // Sends the bytes to the item without waiting for the peer.
    virtual void PokeAsync(const std::string& item, const std::string& data) = 0;
};

}  // namespace lecterna
