// standsim: the stand controller simulator as a program. Prints the port path, optionally
// links it into place, serves the line, and on SIGTERM or SIGINT removes its link and ends.
#include "PortLink.h"
#include "StandSimOptions.h"
#include "StandSimulator.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace {

// Global so the signal handler can reach the stop event.
int gStopEvent = -1;

// Does no more than write to the eventfd; Run sees it readable and returns true.
extern "C" void RequestStop(int) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(gStopEvent, &one, sizeof one);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lecterna::standsim;
    StandSimOptions options;
    std::string error;
    if (!ParseStandSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "standsim: " << error << "\n" << StandSimUsage();
        // Exit status 2 for a bad command line, 1 for a failure while running.
        return 2;
    }
    if (options.Help) {
        std::cout << StandSimUsage();
        return 0;
    }

    // Created before the handlers are installed, so a signal always finds the event in place.
    gStopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    StandSimulator simulator(options.Config);
    if (gStopEvent < 0 || !simulator.Open(error)) {
        std::cerr << "standsim: " << error << "\n";
        return 1;
    }
    if (!options.Link.empty() && !PlacePortLink(options.Link, simulator.PortPath(), error)) {
        std::cerr << "standsim: " << error << "\n";
        return 1;
    }
    // std::endl flushes, so a process reading standsim's output gets the path before serving
    // starts.
    std::cout << simulator.PortPath() << std::endl;

    const bool served = simulator.Run(gStopEvent, error);
    // The link is removed whether Run ended by a signal or by an error.
    if (!options.Link.empty()) RemovePortLink(options.Link, simulator.PortPath());
    if (!served) {
        std::cerr << "standsim: " << error << "\n";
        return 1;
    }
    return 0;
}
