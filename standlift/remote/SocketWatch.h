// Waits on a socket another library owns (libmosquitto's) inside an Asio io_context: tells
// when it is readable or writable, without taking it over. The platform's half: a duplicate
// descriptor on POSIX, an event selected on the socket on Windows.
#pragma once

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>

namespace lecterna {

class SocketWatch {
public:
    explicit SocketWatch(boost::asio::io_context& context);
    ~SocketWatch();
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // Watches `socket` (a descriptor or SOCKET as an integer); any earlier watch ends.
    void Watch(long long socket);
    void Stop();
    bool Watching() const;

    // Calls `ready` once, when the socket is readable (or closed), or writable when `write`.
    void Wait(bool write, std::function<void()> ready);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace lecterna
