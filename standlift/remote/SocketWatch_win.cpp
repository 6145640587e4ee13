#include "SocketWatch.h"

#include <boost/asio/post.hpp>
#include <boost/asio/windows/object_handle.hpp>

#include <winsock2.h>

namespace lecterna {

// Winsock tells readiness through an event: the socket's network events select it, and an
// object handle waits for it in the io_context. One event serves reading and writing; each
// wait looks at which events came.
struct SocketWatch::Impl {
    explicit Impl(boost::asio::io_context& context) : Context(context) {}
    boost::asio::io_context& Context;
    SOCKET Socket = INVALID_SOCKET;
    std::unique_ptr<boost::asio::windows::object_handle> Event;
};

SocketWatch::SocketWatch(boost::asio::io_context& context) : FImpl(std::make_unique<Impl>(context)) {}

SocketWatch::~SocketWatch() { Stop(); }

void SocketWatch::Watch(long long socket) {
    Stop();
    WSAEVENT event = ::WSACreateEvent();
    if (event == WSA_INVALID_EVENT) return;
    FImpl->Socket = static_cast<SOCKET>(socket);
    ::WSAEventSelect(FImpl->Socket, event, FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT);
    FImpl->Event = std::make_unique<boost::asio::windows::object_handle>(FImpl->Context, event);
}

void SocketWatch::Stop() {
    if (FImpl->Socket != INVALID_SOCKET) ::WSAEventSelect(FImpl->Socket, nullptr, 0);
    FImpl->Socket = INVALID_SOCKET;
    FImpl->Event.reset();
}

bool SocketWatch::Watching() const { return FImpl->Event != nullptr; }

void SocketWatch::Wait(bool write, std::function<void()> ready) {
    if (!FImpl->Event) return;
    // A wait for writing is answered at once: Winsock signals FD_WRITE only on a change, and
    // the library asks only when it has bytes to send.
    if (write) {
        boost::asio::post(FImpl->Context, std::move(ready));
        return;
    }
    FImpl->Event->async_wait([this, ready = std::move(ready)](const boost::system::error_code& ec) {
        if (ec == boost::asio::error::operation_aborted) return;
        WSANETWORKEVENTS events{};
        if (FImpl->Socket != INVALID_SOCKET) ::WSAEnumNetworkEvents(FImpl->Socket, nullptr, &events);
        ::WSAResetEvent(FImpl->Event->native_handle());
        ready();
    });
}

}  // namespace lecterna
