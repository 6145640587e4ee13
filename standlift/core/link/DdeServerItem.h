// Standlift's server item as a peer sees it: what a poke into it leaves (the text split
// into lines) and what a request or hot link answers. No bus here: the transport hands the
// item name and bytes in and sends back what this decides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

enum class PokeOutcome {
    Accepted,
    UnknownItem,  // another item name: refused
    NotText,      // no bytes at all, so no text in the item's format: refused
    TooLarge,     // more than kMaxPokeBytes: refused before anything is read
};

class DdeServerItem {
public:
    // A speaker's name is a line; the limit only stops another program on the session bus
    // from making Standlift hold, split and echo to every listener megabytes of text.
    static constexpr std::size_t kMaxPokeBytes = 64 * 1024;

    explicit DdeServerItem(std::string name) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    // Item names are matched exactly.
    bool Serves(std::string_view item) const { return item == FName; }

    // The text is the bytes up to the first zero byte (all of them when there is none); on
    // acceptance the item's lines become that text split at CR, LF or CR LF.
    PokeOutcome Poke(std::string_view item, std::string_view data);

    const std::vector<std::string>& Lines() const { return FLines; }
    // The first line, or the empty text when the poke held no line.
    std::string FirstLine() const { return FLines.empty() ? std::string() : FLines.front(); }
    // What a request or a hot link answers: each line followed by CR LF, then the zero byte.
    std::string Data() const;

private:
    std::string FName;
    std::vector<std::string> FLines;
};

}  // namespace lecterna
