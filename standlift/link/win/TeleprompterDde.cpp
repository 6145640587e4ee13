// Joins the DDE server and client to the link's rules.
#include "TeleprompterDde.h"

#include "DdemlClient.h"
#include "DdemlServer.h"
#include "link/DdeNames.h"

namespace lecterna {

TeleprompterDde::TeleprompterDde(TeleprompterDdeLinks links) : FClient(std::make_unique<DdemlClient>()) {
    FLink = std::make_unique<CuewiseLink>(
        ProgramCuewiseLinks(links.Values, links.Presets, *FClient, std::move(links.SetDatabaseSelection)));
    FClient->OnConversationClosed = [this] { FLink->DdeClientConv1Close(); };
    FServer = std::make_unique<DdemlServer>(
        DdemlServerNames{links.ServerService, dde::kServerTopic, dde::kServerItem},
        DdemlServerHooks{.OnPoke = [this](const std::vector<std::string>& lines,
                                          const std::string&) { FLink->DdeLecternaServerItemPokeData(lines); },
                         .OnAdvise = {}});
}

TeleprompterDde::~TeleprompterDde() {
    // The server goes first, so no poke arrives at a link that is ending.
    FServer.reset();
    FClient->OnConversationClosed = nullptr;
}

}  // namespace lecterna
