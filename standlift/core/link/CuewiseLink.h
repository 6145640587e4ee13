// The teleprompter link both ways, without its transport: the client conversation with the
// teleprompter and when it is set up, the texts poked to it, and what a name poked into
// Standlift's server item selects. Runs on the user-interface thread, which it never holds
// while a started teleprompter comes up: that set-up goes on from the event loop.
#pragma once

#include <functional>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/TeleprompterLink.h"
#include "presets/Preset.h"
#include "text/CodePage.h"

namespace lecterna {

class DdeClientTransport;
struct Settings;

struct CuewiseLinkLinks {
    const Settings& Values;  // CuewiseLinkEnabled as it is at each set-up
    const PresetTable& Presets;
    DdeClientTransport& Client;
    // The database window's selection by the teleprompter (it requests pending command 7).
    std::function<void(int n)> SetDatabaseSelection;
    SystemCodePage CodePage = SystemCodePage::FromLocale();
    std::locale UserLocale = std::locale::classic();  // the upper-casing rules of names
};

// The user's locale for upper-casing names: on POSIX the one the environment names, the
// classic one when it names none that exists (CuewiseLink_posix.cpp); on Windows the user's
// default locale's case mapping, which the C++ library there does not have
// (CuewiseLink_win.cpp).
std::locale UserLocaleOrClassic();

// The links as the running program gives them, whatever carries the link: the system's code
// page and the user's locale.
CuewiseLinkLinks ProgramCuewiseLinks(const Settings& values, const PresetTable& presets, DdeClientTransport& client,
                                     std::function<void(int n)> setDatabaseSelection);

// Upper-cases each character by the locale's rules, one character for one.
std::u16string UpperCaseText(std::u16string_view text, const std::locale& locale);

class CuewiseLink final : public TeleprompterLink {
public:
    explicit CuewiseLink(CuewiseLinkLinks links);
    ~CuewiseLink() override;
    CuewiseLink(const CuewiseLink&) = delete;
    CuewiseLink& operator=(const CuewiseLink&) = delete;

    // Sets up the client conversation when the link is enabled; CuewiseLinkOpen says
    // afterwards whether that was done, whether or not a conversation came up. When the
    // teleprompter had to be started, the conversation follows later, once its server comes
    // (StartPending until then); a call while a start is pending leaves that start alone.
    void OpenCuewiseLink();
    // Pokes the text (UTF-8 here, converted into the system's code page) into the
    // teleprompter's item, setting the link up first when it is not open. While a started
    // teleprompter comes up, the text waits for it (a newer text replaces it): it goes when
    // the conversation opens and is dropped, and logged, when none does.
    void DdeSend(const std::string& text) override;
    // Index of the first preset whose ID equals the text without regard to case; -1 if none.
    int FindPresetByID(std::u16string_view text) const;

    // A peer poked the server item; `lines` are the item's lines now.
    void DdeLecternaServerItemPokeData(const std::vector<std::string>& lines);
    // The client conversation ended, from either side.
    void DdeClientConv1Close();

    bool CuewiseLinkOpen() const { return FCuewiseLinkOpen; }
    bool ConversationOpen() const { return FConversationOpen; }
    // A started teleprompter is awaited; its conversation is not open yet.
    bool StartPending() const { return FStartPending; }
    // The client item's name; empty when the peer refused the hot link.
    const std::string& ClientItem() const { return FClientItem; }

private:
    void SetLink(const std::string& service, const std::string& topic);
    void SetItem(const std::string& item);
    void StartedServerEnded(bool appeared);
    void Poke(const std::string& text);

    const Settings& FValues;
    const PresetTable& FPresets;
    DdeClientTransport& FClient;
    std::function<void(int)> FSetDatabaseSelection;
    SystemCodePage FCodePage;
    std::locale FLocale;

    bool FCuewiseLinkOpen = false;
    bool FConversationOpen = false;
    bool FStartPending = false;
    std::optional<std::string> FWaitingText;  // the newest text of a take during a start
    std::string FService;
    std::string FTopic;
    std::string FClientItem;
};

}  // namespace lecterna
