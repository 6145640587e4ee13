// The teleprompter link as the Windows program holds it: Standlift's server item and the
// client of the teleprompter over DDE, joined to the link's rules. Created with the main
// window on the user-interface thread, whose message loop carries the DDE callbacks; ended
// with the program (which withdraws the service name).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "link/CuewiseLink.h"

namespace lecterna {

class DdemlClient;
class DdemlServer;

struct TeleprompterDdeLinks {
    const Settings& Values;
    const PresetTable& Presets;
    std::function<void(int n)> SetDatabaseSelection;
    std::string ServerService;  // the program file's name up to its first "."
};

class TeleprompterDde {
public:
    explicit TeleprompterDde(TeleprompterDdeLinks links);
    ~TeleprompterDde();
    TeleprompterDde(const TeleprompterDde&) = delete;
    TeleprompterDde& operator=(const TeleprompterDde&) = delete;

    CuewiseLink& Link() { return *FLink; }
    DdemlServer& Server() { return *FServer; }
    DdemlClient& Client() { return *FClient; }

private:
    std::unique_ptr<DdemlClient> FClient;
    std::unique_ptr<CuewiseLink> FLink;
    std::unique_ptr<DdemlServer> FServer;
};

}  // namespace lecterna
