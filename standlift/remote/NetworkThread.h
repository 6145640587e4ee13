// The remote's I/O room: one Asio io_context run by one thread of its own, on which the web
// server, its WebSocket clients and OSC do all their reading and writing. Nothing here knows
// Qt; the user-interface thread is reached only through the links the app gives.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace lecterna {

class NetworkThread {
public:
    NetworkThread();
    // Stops the context and joins the thread; handlers not yet run are destroyed unrun.
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    boost::asio::io_context& Context() { return *FContext; }
    // Kept by whatever must not outlive the context (a connection's socket, an answer on
    // its way back from the user-interface thread).
    const std::shared_ptr<boost::asio::io_context>& SharedContext() const { return FContext; }

    template <class F>
    void Post(F&& f) {
        boost::asio::post(*FContext, std::forward<F>(f));
    }

    // Runs `f` on the network thread and waits for its result: for starting and stopping,
    // never for a client's request. Runs it here when called on the network thread.
    template <class F>
    auto Call(F&& f) -> decltype(f()) {
        if (OnThisThread()) return f();
        std::packaged_task<decltype(f())()> task(std::forward<F>(f));
        auto result = task.get_future();
        Post([&task] { task(); });
        return result.get();
    }

    bool OnThisThread() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
    std::shared_ptr<boost::asio::io_context> FContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> FWork;
    std::thread FThread;
};

}  // namespace lecterna
