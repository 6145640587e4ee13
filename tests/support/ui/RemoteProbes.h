// What the remote's whole-program tests read back: a free loopback port for the program to
// listen on, a file's text (the simulator's frame log), how often a text occurs in it, and
// the heights the poll cycle shows.
#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "stands/PollCycle.h"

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

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// True when stands 1, 2, ... show these actual heights.
inline bool HeightsAre(const PollCycle& cycle, std::initializer_list<int> heights) {
    std::size_t n = 0;
    for (const int h : heights)
        if (cycle.Stands()[n++].ActualHeight != h) return false;
    return true;
}

}  // namespace lecterna::test
