// HTML reading for the help file: entities, the text a search sees, titles and links.
#include <gtest/gtest.h>

#include "help/HelpText.h"

namespace lecterna {
namespace {

// Each pair is an HTML input and the text it must decode to. Named references and decimal or hex
// numeric ones become characters, and numeric ones come out as UTF-8. These are left exactly as
// written: unknown names, a bare ampersand, a reference with no closing semicolon, and numbers
// that are zero, above U+10FFFF or not valid hex.
TEST(HelpText, DecodesEntities) {
    const std::pair<const char*, const char*> cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;data folder&gt;", "<data folder>"},
        {"caf&#233;", "caf\xC3\xA9"},
        {"&#x2192;", "\xE2\x86\x92"},
        {"&quot;Take&quot;", "\"Take\""},
        {"&unknown; stays", "&unknown; stays"},
        {"lone & ampersand", "lone & ampersand"},
        {"&#0; &#x110000; &#xZZ;", "&#0; &#x110000; &#xZZ;"},
        {"no end &amp", "no end &amp"},
    };
    // Streaming the input into the failure message names the case that broke, since all cases
    // share one assertion.
    for (const auto& [html, text] : cases) EXPECT_EQ(DecodeHtmlEntities(html), text) << html;
}

// The words inside style, script, comments and title must not reach the search text. &nbsp;
// becomes a no-break space rather than an ordinary space. A run of whitespace, blank lines
// included, shrinks to one space, and each tag boundary counts as a break.
TEST(HelpText, KeepsOnlyTheWordsAReaderSees) {
    const std::string html =
        "<html><head><title>Heading</title><style>p { color: red }</style>"
        "<script>var take = 1;</script></head><body><!-- a note -->"
        "<h1>The&nbsp;glass</h1><p>Drag&nbsp;it\n\n   and press <b>Take</b>.</p>"
        "<table><tr><td>Enter</td><td>Take</td></tr></table></body></html>";
    const std::string text = HtmlToText(html);
    EXPECT_EQ(text.find("color"), std::string::npos);
    EXPECT_EQ(text.find("var"), std::string::npos);
    EXPECT_EQ(text.find("note"), std::string::npos);
    // "Heading" appears only inside <title>, so the title is not part of the searchable body text.
    EXPECT_EQ(text.find("Heading"), std::string::npos);
    // Worked example: the two newlines and three spaces collapse to one space. The end of <b>
    // leaves a space before the full stop, which gives "Take .".
    EXPECT_NE(text.find("Drag\xC2\xA0it and press Take ."), std::string::npos) << text;
    EXPECT_NE(text.find("Enter Take"), std::string::npos) << text;  // cells stay apart
}

// The <title> element is matched whatever its case and has its entities decoded. Without one, the
// first <h1> is used: attributes are allowed, inner tags are removed and later h1s are ignored.
// Other heading levels never count, and then the title is empty.
TEST(HelpText, TitleIsTheTitleElementElseTheFirstHeading) {
    EXPECT_EQ(HtmlTitle("<HTML><HEAD><TITLE>Settings &amp; files</TITLE></HEAD><h1>Other</h1>"), "Settings & files");
    EXPECT_EQ(HtmlTitle("<body><h1 class=\"x\">The <i>run</i> order</h1><h1>Second</h1></body>"), "The run order");
    EXPECT_EQ(HtmlTitle("<body><h2>Not a title</h2><p>text</p></body>"), "");
    // <titles> is not <title>.
    EXPECT_EQ(HtmlTitle("<titles>no</titles><h1>Yes</h1>"), "Yes");
}

// Each tuple is the page the link sits in, the reference as written, and the path expected inside
// the help file. Fragments are dropped and backslashes become slashes. "." and ".." are resolved,
// and ".." never climbs above the root. For an ms-its reference only the part after "::" counts. A
// bare fragment gives the page itself, and links with an external scheme give an empty string.
TEST(HelpText, ResolvesLinksInsideTheFile) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/index.html", "main.html", "/main.html"},
        {"/index.html", "main.html#keys", "/main.html"},
        {"/index.html", "art/icon-64.png", "/art/icon-64.png"},
        {"/guide/a.html", "b.html", "/guide/b.html"},
        {"/guide/a.html", "../c.html", "/c.html"},
        {"/guide/a.html", "./d/../e.html", "/guide/e.html"},
        {"/guide/a.html", "/f.html", "/f.html"},
        {"/guide/a.html", "art\\g.png", "/guide/art/g.png"},
        {"/a.html", "../../h.html", "/h.html"},
        {"/a.html", "ms-its:Standlift.chm::/main.html", "/main.html"},
        {"/a.html", "#top", "/a.html"},
        {"/a.html", "http://www.quorvex.example/", ""},
        {"/a.html", "mailto:support@quorvex.example", ""},
        {"/", "index.html", "/index.html"},
    };
    for (const auto& [from, reference, path] : cases)
        EXPECT_EQ(ResolveHelpPath(from, reference), path) << from << " + " << reference;
}

}  // namespace
}  // namespace lecterna
