// What the remote's whole-program tests read back: a free loopback port for the program to
// listen on, a file's text (the simulator's frame log), where the log says a stand came to
// rest, and the heights the poll cycle shows.
#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "stands/PollCycle.h"
#include "stands/Protocol.h"

namespace lecterna::test {

inline quint16 FreeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the simulator's log says a stand came to rest at the end of one travel. Read the
// travel's start while the stand is on its way (its last "moving from" line), then its rest
// after that: a rest of the travel before, which the simulator notes only at the stand's next
// frame, is never taken for it. RestAfter gives height units at the default scale, which the
// test installations keep, or -1 while the stand travels.
inline std::size_t TravelStart(const std::string& log, int stand) {
    return log.rfind("stand " + std::to_string(stand) + " moving from ");
}
inline int RestAfter(const std::string& log, std::size_t travelStart, int stand) {
    if (travelStart == std::string::npos) return -1;
    const std::string rest = "stand " + std::to_string(stand) + " at rest at ";
    const std::size_t at = log.find(rest, travelStart);
    if (at == std::string::npos) return -1;
    return (std::stoi(log.substr(at + rest.size())) + kDefaultScaleFactor / 2) / kDefaultScaleFactor;
}

// True when stands 1, 2, ... show these actual heights.
inline bool HeightsAre(const PollCycle& cycle, std::initializer_list<int> heights) {
    std::size_t n = 0;
    for (const int h : heights)
        if (cycle.Stands()[n++].ActualHeight != h) return false;
    return true;
}

}  // namespace lecterna::test
