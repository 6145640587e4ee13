// A scripted client transport for the teleprompter link's rules: says whether the server is
// there, whether the start attempt brings it, whether it takes the hot link, and logs every
// call and poke. A watch for a started server ends only when the test says so (EndWatch),
// as the event loop would call it later.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/DdeClientTransport.h"

namespace lecterna::test {

class ScriptedClient : public DdeClientTransport {
public:
    void CloseConversation() override { Calls.push_back("close"); }
    bool OpenConversation(const std::string& service, const std::string& topic) override {
        Calls.push_back("open " + service + " | " + topic);
        return ServerRunning;
    }
    bool StartServerProgram(const std::string& program, const std::string& argument) override {
        Calls.push_back("start " + program + " | " + argument);
        if (StartBringsServer) ServerRunning = true;
        return StartSucceeds;
    }
    void WatchForService(const std::string& service, const std::string& topic,
                         std::function<void(bool appeared)> ended) override {
        Calls.push_back("watch " + service + " | " + topic);
        Watch = std::move(ended);
    }
    void CancelServiceWatch() override {
        Calls.push_back("cancel watch");
        Watch = nullptr;
    }
    // Ends the watch under way as the transport would: the server came when ServerRunning.
    // False when no watch was under way.
    bool EndWatch() {
        if (!Watch) return false;
        auto ended = std::move(Watch);
        Watch = nullptr;
        ended(ServerRunning);
        return true;
    }
    bool StartAdvise(const std::string& item) override {
        Calls.push_back("advise " + item);
        return AdviseAccepted;
    }
    void PokeAsync(const std::string& item, const std::string& data) override {
        Calls.push_back("poke " + item);
        Pokes.push_back(data);
    }

    bool ServerRunning = true;
    bool StartSucceeds = false;
    bool StartBringsServer = false;
    bool AdviseAccepted = true;
    std::function<void(bool)> Watch;  // the watch under way, if any
    std::vector<std::string> Calls;
    std::vector<std::string> Pokes;  // the bytes of each poke, zero byte included
};

}  // namespace lecterna::test
