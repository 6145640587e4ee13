// Pokes into, and answers from, Standlift's server item.
#include "link/DdeServerItem.h"

#include "text/TextCodec.h"

namespace lecterna {

PokeOutcome DdeServerItem::Poke(std::string_view item, std::string_view data) {
    // The checks run in this order, so an unknown item is refused even when its data is also empty
    // or too large, and oversized data is never split.
    if (!Serves(item)) return PokeOutcome::UnknownItem;
    if (data.empty()) return PokeOutcome::NotText;
    if (data.size() > kMaxPokeBytes) return PokeOutcome::TooLarge;
    const std::string_view text = data.substr(0, data.find('\0'));
    FLines = SplitLines(text);
    return PokeOutcome::Accepted;
}

std::string DdeServerItem::Data() const {
    std::string data;
    // Lines {"A","B"} give "A\r\nB\r\n\0", and no lines give the zero byte alone.
    for (const std::string& line : FLines) data += line + "\r\n";
    data += '\0';
    return data;
}

}  // namespace lecterna
