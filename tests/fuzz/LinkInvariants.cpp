// Invariants of the link's inbound handling.
#include "LinkInvariants.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "LinkFakes.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "link/DdeServerItem.h"
#include "shell/Settings.h"

namespace lecterna::test {

namespace {

// Printing the broken rule and then aborting turns a failed check into a crash, which both the
// libFuzzer target and the bounded gtest run report, instead of a return value that either could
// miss.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "link invariant broken: %s\n", what);
    std::abort();
}

// Built once, on first use, by the lambda. The IDs cover plain ASCII, a non-ASCII letter, a
// leading blank, a surrogate pair, a lone low surrogate and an empty ID. Any later slots keep
// their value-initialized IDs.
const PresetTable& AwkwardPresets() {
    static const PresetTable presets = [] {
        PresetTable table{};
        table[0].ID = u"Chair";
        table[1].ID = u"Zo\u00eb Lind";
        table[2].ID = u" lead blank";
        table[3].ID = u"\U0001044F surrogate pair";
        table[4].ID = std::u16string(1, char16_t{0xDC00}) + u"lone low surrogate";
        table[5].ID = u"";
        return table;
    }();
    return presets;
}

// For a name of plain ASCII the expected selection is simple to state: the first preset
// whose ID equals it ignoring ASCII case (no preset: -1). Nothing for other names.
std::optional<int> AsciiMatch(std::string_view name) {
    // Only a..z are folded, so every other code unit must match exactly. For example, 'ë' never
    // matches 'Ë' here.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    // A byte above 0x7F means the name has no simple expectation, so the function returns nullopt
    // and the caller checks nothing.
    for (char c : name)
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    const PresetTable& presets = AwkwardPresets();
    for (int i = 0; i < kPresetCount; ++i) {
        const std::u16string& id = presets[static_cast<std::size_t>(i)].ID;
        // Comparing UTF-16 length with byte length is fair only because the name is ASCII, one
        // byte per code unit. For example, "cHAIR" (5) matches "Chair" at index 0, and an empty
        // name matches the first empty ID, index 5.
        if (id.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < id.size() && same; ++k)
            same = upper(id[k]) == upper(static_cast<char16_t>(static_cast<unsigned char>(name[k])));
        if (same) return i;
    }
    return -1;
}

}  // namespace

void CheckLinkPoke(std::string_view input) {
    // The first byte is the control byte, so an empty input leaves nothing to poke.
    if (input.empty()) return;
    const auto control = static_cast<unsigned char>(input.front());
    const std::string_view data = input.substr(1);

    DdeServerItem item("DdeLecternaServerItem");
    // Bit 0 picks the item's own name or a foreign one, so both the accepted path and the refused
    // path get exercised.
    const PokeOutcome outcome = item.Poke((control & 1) ? "DdeLecternaServerItem" : "other", data);
    if (outcome != PokeOutcome::Accepted) {
        // A refused poke must leave the item exactly as it was constructed.
        Require(item.Lines().empty(), "a refused poke changed the item");
        Require(item.Data() == std::string(1, '\0'), "an untouched item answers only the zero byte");
        return;
    }
    // Accepted data is split into lines that keep no CR, LF or NUL.
    for (const std::string& line : item.Lines()) {
        Require(line.find_first_of("\r\n") == std::string::npos, "a line holds a line break");
        Require(line.find('\0') == std::string::npos, "a line holds a zero byte");
    }
    const std::string answer = item.Data();
    Require(!answer.empty() && answer.back() == '\0', "the answer ends with its zero byte");

    Settings values;
    ScriptedClient client;
    // The value -2 means the selection callback was never called; any call must pass an index
    // inside the table.
    int selected = -2;
    CuewiseLink link(CuewiseLinkLinks{.Values = values,
                                      .Presets = AwkwardPresets(),
                                      .Client = client,
                                      .SetDatabaseSelection = [&](int n) { selected = n; },
                                      .CodePage = SystemCodePage((control & 2) ? "UTF-8" : "ISO-8859-1"),
                                      .UserLocale = std::locale::classic()});
    link.DdeLecternaServerItemPokeData(item.Lines());
    Require(selected == -2 || (selected >= 0 && selected < kPresetCount), "selection outside the table");
    const std::string first = item.Lines().empty() ? std::string() : item.Lines().front();
    // An expected -1 (no ASCII match) maps to -2, meaning no selection may be made at all.
    if (const std::optional<int> expected = AsciiMatch(first)) {
        Require(selected == (*expected < 0 ? -2 : *expected),
                "an ASCII name selected another preset than its first match");
    }
    Require(client.Calls.empty(), "an inbound poke touched the client");

    // The topic escaping gives a valid object path for any text.
    const std::string path = dde::ObjectPathForTopic(data.substr(0, 64));
    // The first character is skipped. Every other one must be a lowercase letter, a digit, an
    // underscore or a slash, for at most 64 input bytes.
    for (char c : path.substr(1))
        Require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/', "bad path character");
}

}  // namespace lecterna::test
