// Set-up of the client conversation, outbound texts and inbound names of the link.
#include "link/CuewiseLink.h"

#include <cwchar>

#include <stdexcept>

#include "link/DdeClientTransport.h"
#include "link/DdeNames.h"
#include "presets/PresetNames.h"
#include "shell/CoreLog.h"
#include "shell/Settings.h"

namespace lecterna {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

CuewiseLinkLinks ProgramCuewiseLinks(const Settings& values, const PresetTable& presets, DdeClientTransport& client,
                                     std::function<void(int n)> setDatabaseSelection) {
    return CuewiseLinkLinks{.Values = values,
                            .Presets = presets,
                            .Client = client,
                            .SetDatabaseSelection = std::move(setDatabaseSelection),
                            .CodePage = SystemCodePage::FromLocale(),
                            .UserLocale = UserLocaleOrClassic()};
}

std::u16string UpperCaseText(std::u16string_view text, const std::locale& locale) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    std::u16string upper;
    upper.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // Where wchar_t is one UTF-16 unit (Windows) a character beyond it has no case there.
        if (c > static_cast<char32_t>(WCHAR_MAX)) {
            AppendUtf16(upper, c);
            continue;
        }
        const auto mapped = static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(c)));
        // A mapping out of Unicode's range, or into a surrogate, would corrupt the text.
        AppendUtf16(upper, (mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) ? c : mapped);
    }
    return upper;
}

CuewiseLink::CuewiseLink(CuewiseLinkLinks links)
    : FValues(links.Values),
      FPresets(links.Presets),
      FClient(links.Client),
      FSetDatabaseSelection(std::move(links.SetDatabaseSelection)),
      FCodePage(std::move(links.CodePage)),
      FLocale(std::move(links.UserLocale)) {}

CuewiseLink::~CuewiseLink() {
    // The transport outlives the link: a watch it still keeps must not call into it.
    if (FStartPending) FClient.CancelServiceWatch();
}

void CuewiseLink::OpenCuewiseLink() {
    if (FStartPending) {
        FCuewiseLinkOpen = true;  // the set-up under way stands; a second start would be one too many
        return;
    }
    if (!FValues.CuewiseLinkEnabled) {
        FCuewiseLinkOpen = false;
        return;
    }
    SetLink(dde::kCuewiseService, dde::kCuewiseTopic);
    SetItem(dde::kCuewiseItem);
    FCuewiseLinkOpen = true;
}

void CuewiseLink::SetLink(const std::string& service, const std::string& topic) {
    FClient.CloseConversation();
    FConversationOpen = false;
    FService = service;
    FTopic = topic;
    if (FClient.OpenConversation(service, topic)) {
        FConversationOpen = true;
        return;
    }
    // One attempt to start the teleprompter, named by its service, with the topic. A program
    // takes a moment to come up: the rest of the set-up follows from the event loop, so
    // neither a take nor the poll cycle waits for it.
    if (FClient.StartServerProgram(service, topic)) {
        FStartPending = true;
        FClient.WatchForService(service, topic, [this](bool appeared) { StartedServerEnded(appeared); });
        return;
    }
    FService.clear();
    FTopic.clear();
}

void CuewiseLink::SetItem(const std::string& item) {
    FClientItem = item;
    if (FConversationOpen && !FClient.StartAdvise(item)) FClientItem.clear();
}

void CuewiseLink::StartedServerEnded(bool appeared) {
    FStartPending = false;
    std::optional<std::string> text = std::move(FWaitingText);
    FWaitingText.reset();
    if (!appeared || !FClient.OpenConversation(FService, FTopic)) {
        if (text)
            CoreLog(CoreLogArea::Link,
                    "text for the teleprompter dropped: " + FService +
                        (appeared ? " came up but took no conversation" : " did not come up after it was started"));
        FService.clear();
        FTopic.clear();
        return;
    }
    FConversationOpen = true;
    SetItem(FClientItem);
    if (!text) return;
    if (FClientItem.empty()) {
        CoreLog(CoreLogArea::Link, "text for the teleprompter dropped: " + FService + " refused the hot link");
        return;
    }
    Poke(*text);
}

void CuewiseLink::DdeSend(const std::string& text) {
    if (!FCuewiseLinkOpen) OpenCuewiseLink();
    if (!FCuewiseLinkOpen) return;
    if (FStartPending) {
        // The teleprompter shows the current speaker only: an older text that waits is stale.
        FWaitingText = text;
        return;
    }
    // No conversation or a refused item: the text is dropped, as the peer never sees it.
    if (!FConversationOpen || FClientItem.empty()) return;
    Poke(text);
}

void CuewiseLink::Poke(const std::string& text) {
    std::string data = FCodePage.FromUtf8(text);
    data += '\0';
    FClient.PokeAsync(FClientItem, data);
}

int CuewiseLink::FindPresetByID(std::u16string_view text) const {
    return FindPresetByName(FPresets, text, [this](std::u16string_view t) { return UpperCaseText(t, FLocale); });
}

void CuewiseLink::DdeLecternaServerItemPokeData(const std::vector<std::string>& lines) {
    const std::string firstLine = lines.empty() ? std::string() : lines.front();
    const int n = FindPresetByID(FCodePage.ToUtf16(firstLine));
    if (n != -1 && FSetDatabaseSelection) FSetDatabaseSelection(n);
}

void CuewiseLink::DdeClientConv1Close() {
    FConversationOpen = false;
    FCuewiseLinkOpen = false;
}

}  // namespace lecterna
