// The help file's table of contents and index: both are sitemap pages (nested lists of
// <OBJECT type="text/sitemap"> entries with Name and Local parameters), read into trees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

struct HelpSitemapEntry {
    std::string Name;                 // the first Name parameter: the heading or keyword
    std::vector<std::string> Locals;  // every Local parameter, as written (relative to the file's root)
    std::vector<std::string> Titles;  // further Name parameters: in an index, the topics' titles
    std::vector<HelpSitemapEntry> Children;
};

// The entries of a sitemap page, nested as its lists are. Forgiving: tags in any case,
// attribute values quoted or not, unclosed <LI> and <OBJECT> as help compilers leave them.
std::vector<HelpSitemapEntry> ParseSitemap(std::string_view html);

}  // namespace lecterna
