// Plain text out of the help file's HTML: entity decoding, the text of a topic for the
// search, its title, and the resolution of a link inside the file to an object path.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// "&amp;", "&lt;", "&#233;", "&#x2192;" and the other entities the manual uses, as UTF-8.
// An unknown entity stays as written.
std::string DecodeHtmlEntities(std::string_view text);

// The words of a topic as a reader sees them: no tags, no script or style, entities
// decoded, runs of white space as one blank.
std::string HtmlToText(std::string_view html);

// The text of the topic's <title>, else of its first <h1>; empty when it has neither.
std::string HtmlTitle(std::string_view html);

// The object path that `reference` names when it appears in the object `fromPath`:
// "b.html" in "/x/a.html" is "/x/b.html"; "../c.html", "/d.html", "e.html#part" (the part
// after "#" is dropped) and "ms-its:Standlift.chm::/f.html" are understood. Empty for a
// reference that leaves the file (a scheme such as http: or mailto:).
std::string ResolveHelpPath(std::string_view fromPath, std::string_view reference);

}  // namespace lecterna
