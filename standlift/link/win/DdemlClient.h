// The client side of the link over DDE: one conversation with a server's service and topic,
// the start of the server's program, the hot link and asynchronous pokes. Every wait is
// bounded, and a started server is looked for on timer ticks of the event loop, so a
// stalled, vanished or slow peer never freezes the user-interface thread.
#pragma once

#include <functional>
#include <string>

#include "DdemlInstance.h"
#include "link/DdeClientTransport.h"

namespace lecterna {

class DdemlClient final : public DdeClientTransport, private DdemlCallbackTarget {
public:
    // The hot link's limit.
    static constexpr DWORD kAdviseLimitMs = 1000;
    // How long a started server is looked for: a program needs a moment to start, and
    // nothing waits for it meanwhile.
    static constexpr DWORD kServiceLimitMs = 5000;
    // How often it is looked for in that time.
    static constexpr UINT kServiceProbeMs = 100;
    // How often an open conversation is checked for a silent end.
    static constexpr UINT kWatchMs = 250;

    DdemlClient();
    ~DdemlClient();
    DdemlClient(const DdemlClient&) = delete;
    DdemlClient& operator=(const DdemlClient&) = delete;

    // Raised when an open conversation ends: the server closed it, or it is gone.
    std::function<void()> OnConversationClosed;

    void CloseConversation() override;
    bool OpenConversation(const std::string& service, const std::string& topic) override;
    bool StartServerProgram(const std::string& program, const std::string& argument) override;
    void WatchForService(const std::string& service, const std::string& topic,
                         std::function<void(bool appeared)> ended) override;
    void CancelServiceWatch() override;
    bool StartAdvise(const std::string& item) override;
    void PokeAsync(const std::string& item, const std::string& data) override;

    bool ConversationOpen() const { return FConv != nullptr; }
    bool WatchingForService() const { return static_cast<bool>(FServiceWatchEnded); }
    // Pokes sent and not yet acknowledged on this conversation.
    int PokesInFlight() const { return FPokesInFlight; }

    // The file Windows would run for the program name (".exe" added when it has no
    // extension), looked for in this program's folder, the system folders and the absolute
    // folders of PATH, in that order; empty when none has it. The current folder, and PATH
    // entries relative to it, are never searched: a file put there must not be run.
    static std::wstring FindServerProgram(const std::string& program);

private:
    HDDEDATA DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                         ULONG_PTR data2) override;
    bool ConversationAlive() const;
    void ConversationEnded(const char* why);
    void ProbeService();

    DdemlInstance FInstance;
    // Looks at an open conversation now and then: a server that ended it without a word
    // reaching this side (it died, or the DDEML lost its terminate) still ends it here.
    LinkWindow FWatch;
    HCONV FConv = nullptr;
    std::string FService;
    int FPokesInFlight = 0;

    // The watch for a started server: the names it must serve, its end, and its callback.
    std::string FWatchService;
    std::string FWatchTopic;
    ULONGLONG FWatchDeadline = 0;
    std::function<void(bool)> FServiceWatchEnded;
};

}  // namespace lecterna
