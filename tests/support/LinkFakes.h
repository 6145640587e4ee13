// A scripted client transport for the teleprompter link's rules: says whether the server is
// there, whether the start attempt brings it, whether it takes the hot link, and logs every
// call and poke.
#pragma once

#include <string>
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
    bool WaitForService(const std::string& service) override {
        Calls.push_back("wait " + service);
        return ServerRunning;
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
    std::vector<std::string> Calls;
    std::vector<std::string> Pokes;  // the bytes of each poke, zero byte included
};

}  // namespace lecterna::test
