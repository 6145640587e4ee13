// The teleprompter link as the program holds it: Standlift's server item and the client
// of the teleprompter on the session bus, joined to the link's rules. Created with the main
// window, ended with the program (which withdraws the bus name).
#pragma once

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <string>

#include "link/CuewiseLink.h"

namespace lecterna {

class DdeBusClient;
class DdeBusServer;

struct TeleprompterBusLinks {
    const Settings& Values;
    const PresetTable& Presets;
    std::function<void(int n)> SetDatabaseSelection;
    std::string ServerService;  // the program file's name up to its first "."
};

class TeleprompterBus {
public:
    explicit TeleprompterBus(TeleprompterBusLinks links, QDBusConnection bus = QDBusConnection::sessionBus());
    ~TeleprompterBus();
    TeleprompterBus(const TeleprompterBus&) = delete;
    TeleprompterBus& operator=(const TeleprompterBus&) = delete;

    CuewiseLink& Link() { return *FLink; }
    DdeBusServer& Server() { return *FServer; }
    DdeBusClient& Client() { return *FClient; }

private:
    std::unique_ptr<DdeBusClient> FClient;
    std::unique_ptr<CuewiseLink> FLink;
    std::unique_ptr<DdeBusServer> FServer;
};

}  // namespace lecterna
