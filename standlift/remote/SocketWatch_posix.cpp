/*
 * Watches a socket that another library owns by duplicating its descriptor twice, so Asio can wait
 * on the copies without touching the original. Watch drops any earlier duplicates and assigns
 * fresh ones. Wait starts one readiness wait on the read or the write duplicate and calls back
 * unless the wait was cancelled. Stop closes both duplicates, which cancels any pending wait.
 */
#include "SocketWatch.h"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <unistd.h>

namespace lecterna {

struct SocketWatch::Impl {
    explicit Impl(boost::asio::io_context& context) : Descriptor(context), WriteDescriptor(context) {}
    // Two duplicates, so that a wait for reading and one for writing can be pending together.
    boost::asio::posix::stream_descriptor Descriptor;
    boost::asio::posix::stream_descriptor WriteDescriptor;
};

SocketWatch::SocketWatch(boost::asio::io_context& context) : FImpl(std::make_unique<Impl>(context)) {}

SocketWatch::~SocketWatch() { Stop(); }

void SocketWatch::Watch(long long socket) {
    Stop();
    const int fd = static_cast<int>(socket);
    boost::system::error_code ec;
    const int reader = ::dup(fd);
    const int writer = ::dup(fd);
    // A failed dup leaves that descriptor closed, so Wait for that direction returns without
    // calling back, and Watching reports only on the read duplicate.
    if (reader >= 0) FImpl->Descriptor.assign(reader, ec);
    if (writer >= 0) FImpl->WriteDescriptor.assign(writer, ec);
}

void SocketWatch::Stop() {
    boost::system::error_code ec;
    // Closing a duplicate leaves the owner's socket open.
    FImpl->Descriptor.close(ec);
    FImpl->WriteDescriptor.close(ec);
}

bool SocketWatch::Watching() const { return FImpl->Descriptor.is_open(); }

void SocketWatch::Wait(bool write, std::function<void()> ready) {
    auto& descriptor = write ? FImpl->WriteDescriptor : FImpl->Descriptor;
    if (!descriptor.is_open()) return;
    descriptor.async_wait(
        write ? boost::asio::posix::stream_descriptor::wait_write : boost::asio::posix::stream_descriptor::wait_read,
        [ready = std::move(ready)](const boost::system::error_code& ec) {
            // Closing a duplicate in Stop or Watch ends its wait with operation_aborted, so
            // `ready` is not called after a watch ends; any other error still calls it, letting
            // the caller's read or write find the failure.
            if (ec != boost::asio::error::operation_aborted) ready();
        });
}

}  // namespace lecterna
