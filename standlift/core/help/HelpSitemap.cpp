// Sitemap reading: a tag scanner that follows <UL> nesting and collects each OBJECT's
// parameters; everything else on the page is ignored.
#include "help/HelpSitemap.h"

#include <cctype>
#include <optional>

#include "help/HelpText.h"

namespace lecterna {

namespace {

struct Tag {
    std::string Name;  // lower case, "/ul" for a closing tag
    std::string Attributes;
};

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of attribute `name` (lower case) in the attribute text of a tag.
std::optional<std::string> Attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[i]))) ++i;
    };
    while (i < attributes.size()) {
        skipSpace();
        const std::size_t nameStart = i;
        while (i < attributes.size() && attributes[i] != '=' && attributes[i] != '/' &&
               !std::isspace(static_cast<unsigned char>(attributes[i])))
            ++i;
        const std::string attribute = Lowered(attributes.substr(nameStart, i - nameStart));
        skipSpace();
        std::string value;
        if (i < attributes.size() && attributes[i] == '=') {
            ++i;
            skipSpace();
            if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
                const char quote = attributes[i++];
                const std::size_t end = attributes.find(quote, i);
                // A value whose quote never closes was cut off: it names nothing.
                if (end == std::string_view::npos) return std::nullopt;
                value = attributes.substr(i, end - i);
                i = end + 1;
            } else {
                const std::size_t start = i;
                while (i < attributes.size() && !std::isspace(static_cast<unsigned char>(attributes[i]))) ++i;
                value = attributes.substr(start, i - start);
            }
        } else if (attribute.empty()) {
            ++i;  // a stray "/" or similar
            continue;
        }
        if (attribute == name) return DecodeHtmlEntities(value);
    }
    return std::nullopt;
}

std::vector<Tag> Tags(std::string_view html) {
    std::vector<Tag> tags;
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        // A quoted ">" inside a value does not end the tag.
        std::size_t end = i + 1;
        char quote = 0;
        for (; end < html.size(); ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        const std::string_view inside = html.substr(i + 1, end - i - 1);
        std::size_t nameEnd = 0;
        while (nameEnd < inside.size() && !std::isspace(static_cast<unsigned char>(inside[nameEnd])) &&
               inside[nameEnd] != '>')
            ++nameEnd;
        tags.push_back({Lowered(inside.substr(0, nameEnd)), std::string(inside.substr(nameEnd))});
        i = end;
    }
    return tags;
}

}  // namespace

std::vector<HelpSitemapEntry> ParseSitemap(std::string_view html) {
    std::vector<HelpSitemapEntry> top;
    // The list that each open <UL> appends to, innermost last. A nested list belongs to the
    // last entry of the list around it; entries outside any list go to the top.
    std::vector<std::vector<HelpSitemapEntry>*> levels{&top};
    int depth = 0;
    std::optional<HelpSitemapEntry> open;

    const auto finishObject = [&] {
        if (!open) return;
        levels.back()->push_back(std::move(*open));
        open.reset();
    };

    for (const Tag& tag : Tags(html)) {
        if (tag.Name == "ul") {
            finishObject();
            if (depth > 0) {
                std::vector<HelpSitemapEntry>* around = levels.back();
                levels.push_back(around->empty() ? around : &around->back().Children);
            }
            ++depth;
        } else if (tag.Name == "/ul") {
            finishObject();
            if (depth > 0) --depth;
            if (levels.size() > 1) levels.pop_back();
        } else if (tag.Name == "object") {
            finishObject();
            const std::optional<std::string> type = Attribute(tag.Attributes, "type");
            if (type && Lowered(*type) == "text/sitemap") open.emplace();
        } else if (tag.Name == "/object") {
            finishObject();
        } else if (tag.Name == "param" && open) {
            const std::string name = Lowered(Attribute(tag.Attributes, "name").value_or(""));
            const std::optional<std::string> value = Attribute(tag.Attributes, "value");
            if (!value) continue;
            if (name == "name") {
                if (open->Name.empty() && open->Titles.empty())
                    open->Name = *value;
                else
                    open->Titles.push_back(*value);
            } else if (name == "local") {
                open->Locals.push_back(*value);
            }
        }
    }
    finishObject();
    return top;
}

}  // namespace lecterna
