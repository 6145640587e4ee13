// The open port of a POSIX session: the terminal device's descriptor and the eventfd that
// carries the stop signal to the threads' poll().
#pragma once

namespace lecterna {

struct TCommDevice {
    int hCommFile = -1;    // the open port
    int hCloseEvent = -1;  // eventfd, readable once stop is signalled
};

}  // namespace lecterna
