/*
 * Runs one asio io_context on a thread of its own; a work guard keeps run() going until the
 * destructor stops the context and joins the thread.
 */
#include "NetworkThread.h"

#include "shell/CoreLog.h"

#include <exception>

namespace lecterna {

NetworkThread::NetworkThread()
    : FContext(std::make_shared<boost::asio::io_context>(1)), FWork(boost::asio::make_work_guard(*FContext)) {
    FThread = std::thread([context = FContext] {
        // A handler that throws loses its own connection, never the thread.
        for (;;) {
            try {
                // run() returns when the context is stopped. A handler's exception leaves run()
                // early; it is logged, and the loop calls run() again.
                context->run();
                return;
            } catch (const std::exception& e) {
                CoreLog(CoreLogArea::Remote, std::string("network thread: a handler failed: ") + e.what());
            }
        }
    });
}

NetworkThread::~NetworkThread() {
    // The guard is dropped, then stop() makes run() return even with handlers still queued, and
    // join waits for the handler that is running.
    FWork.reset();
    FContext->stop();
    if (FThread.joinable()) FThread.join();
}

}  // namespace lecterna
