// Set-up of the client conversation, outbound texts and inbound names of the link.
#include "link/CuewiseLink.h"

#include <cwchar>

#include <stdexcept>

#include "link/DdeClientTransport.h"
#include "link/DdeNames.h"
#include "presets/PresetNames.h"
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

void CuewiseLink::OpenCuewiseLink() {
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
    bool open = FClient.OpenConversation(service, topic);
    // One attempt to start the teleprompter, named by its service, with the topic.
    if (!open && FClient.StartServerProgram(service, topic)) {
        open = FClient.WaitForService(service) && FClient.OpenConversation(service, topic);
    }
    if (!open) {
        FService.clear();
        FTopic.clear();
        return;
    }
    FConversationOpen = true;
}

void CuewiseLink::SetItem(const std::string& item) {
    FClientItem = item;
    if (FConversationOpen && !FClient.StartAdvise(item)) FClientItem.clear();
}

void CuewiseLink::DdeSend(const std::string& text) {
    if (!FCuewiseLinkOpen) OpenCuewiseLink();
    if (!FCuewiseLinkOpen) return;
    // No conversation or a refused item: the text is dropped, as the peer never sees it.
    if (!FConversationOpen || FClientItem.empty()) return;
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
