// Joins the bus server and client to the link's rules.
#include "TeleprompterBus.h"

#include "DdeBusClient.h"
#include "DdeBusServer.h"
#include "link/DdeNames.h"

namespace lecterna {

TeleprompterBus::TeleprompterBus(TeleprompterBusLinks links, QDBusConnection bus)
    : FClient(std::make_unique<DdeBusClient>(bus)) {
    FLink = std::make_unique<CuewiseLink>(
        ProgramCuewiseLinks(links.Values, links.Presets, *FClient, std::move(links.SetDatabaseSelection)));
    FClient->OnConversationClosed = [this] { FLink->DdeClientConv1Close(); };
    FServer = std::make_unique<DdeBusServer>(
        bus, DdeBusServerNames{links.ServerService, dde::kServerTopic, dde::kServerItem},
        DdeBusServerHooks{.OnPoke = [this](const std::vector<std::string>& lines,
                                           const QByteArray&) { FLink->DdeLecternaServerItemPokeData(lines); },
                          .OnAdvise = {}});
}

TeleprompterBus::~TeleprompterBus() {
    // The server goes first, so no poke arrives at a link that is ending.
    FServer.reset();
    FClient->OnConversationClosed = nullptr;
}

}  // namespace lecterna
