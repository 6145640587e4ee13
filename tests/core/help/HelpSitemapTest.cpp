// Contents and index pages as help compilers and editors write them.
#include <gtest/gtest.h>

#include "help/HelpSitemap.h"

namespace lecterna {
namespace {

// The leading site properties object is not an entry, so three top-level entries remain; a nested
// list becomes the Children of the entry before it, to any depth, and a heading with no Local has
// empty Locals.
TEST(HelpSitemap, NestsEntriesAsTheListsDo) {
    const char* page = R"(<HTML><BODY>
<OBJECT type="text/site properties"><param name="Window Styles" value="0x800025"></OBJECT>
<UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="Start"><param name="Local" value="index.html"></OBJECT>
<LI><OBJECT type="text/sitemap"><param name="Name" value="Windows"></OBJECT>
<UL>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Main"><param name="Local" value="main.html"></OBJECT>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Deeper"></OBJECT>
  <UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Deepest"><param name="Local" value="d.html"></OBJECT></UL>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Run order"><param name="Local" value="runorder.html"></OBJECT>
</UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="Last"><param name="Local" value="last.html"></OBJECT>
</UL></BODY></HTML>)";
    const std::vector<HelpSitemapEntry> top = ParseSitemap(page);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].Name, "Start");
    EXPECT_EQ(top[0].Locals, std::vector<std::string>{"index.html"});
    EXPECT_EQ(top[1].Name, "Windows");
    EXPECT_TRUE(top[1].Locals.empty());
    ASSERT_EQ(top[1].Children.size(), 3u);
    EXPECT_EQ(top[1].Children[0].Name, "Main");
    EXPECT_EQ(top[1].Children[1].Name, "Deeper");
    ASSERT_EQ(top[1].Children[1].Children.size(), 1u);
    EXPECT_EQ(top[1].Children[1].Children[0].Locals, std::vector<std::string>{"d.html"});
    EXPECT_EQ(top[1].Children[2].Name, "Run order");
    EXPECT_EQ(top[2].Name, "Last");
    EXPECT_TRUE(top[2].Children.empty());
}

// Unquoted and single-quoted values, upper-case tag and attribute names and a lower-case local
// parameter are all read; &amp; is decoded and a > inside a quoted value does not end the tag.
TEST(HelpSitemap, ReadsTheWaysAttributesAreWritten) {
    const char* page = R"(<ul><li><object TYPE=text/sitemap><PARAM NAME=Name VALUE='Keys &amp; buttons'>
<param name="local" value=keys.html></object>
<li><OBJECT type="text/sitemap"><param name="Name" value="a > b"><param name="Local" value="gt.html"></OBJECT>
<!-- <li><OBJECT type="text/sitemap"><param name="Name" value="Hidden"></OBJECT> -->
<li><OBJECT type="text/sitemap"><param name="Name" value="Unclosed"><param name="Local" value="u.html">
<li><OBJECT type="text/sitemap"><param name="Name" value="After"><param name="Local" value="after.html"></OBJECT>
</ul>)";
    const std::vector<HelpSitemapEntry> top = ParseSitemap(page);
    // Four, not five: the commented-out entry is skipped, and the unclosed object still ends at
    // the next list item, keeping its Local.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].Name, "Keys & buttons");
    EXPECT_EQ(top[0].Locals, std::vector<std::string>{"keys.html"});
    EXPECT_EQ(top[1].Name, "a > b");
    EXPECT_EQ(top[2].Name, "Unclosed");
    EXPECT_EQ(top[2].Locals, std::vector<std::string>{"u.html"});
    EXPECT_EQ(top[3].Name, "After");
}

// The first Name is the keyword; each later Name and Local pair adds one item to Titles and to
// Locals, kept in order.
TEST(HelpSitemap, AnIndexKeywordMayNameSeveralTopics) {
    const char* page = R"(<UL><LI><OBJECT type="text/sitemap">
<param name="Name" value="Take">
<param name="Name" value="The main window"><param name="Local" value="main.html">
<param name="Name" value="The run order window"><param name="Local" value="runorder.html">
</OBJECT></UL>)";
    const std::vector<HelpSitemapEntry> top = ParseSitemap(page);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].Name, "Take");
    EXPECT_EQ(top[0].Titles, (std::vector<std::string>{"The main window", "The run order window"}));
    EXPECT_EQ(top[0].Locals, (std::vector<std::string>{"main.html", "runorder.html"}));
}

// Empty text, a page with no lists and an object of another type all give nothing.
TEST(HelpSitemap, NothingUsableGivesNoEntries) {
    EXPECT_TRUE(ParseSitemap("").empty());
    EXPECT_TRUE(ParseSitemap("<html><body><p>not a sitemap</p></body></html>").empty());
    EXPECT_TRUE(
        ParseSitemap("<ul><li><object type=\"text/other\"><param name=\"Name\" value=\"x\"></object></ul>").empty());
}

// One page ends inside an object tag missing its closing bracket, the other inside an unterminated
// quoted value; either may give entries, but none may take a partial file name as a Local.
TEST(HelpSitemap, APageCutShortNamesNoTopic) {
    for (const std::vector<HelpSitemapEntry>& entries :
         {ParseSitemap("<ul><li><object type=\"text/sitemap\" <param name=\"Local\" value=\"a.html"),
          ParseSitemap("<ul><li><object type=\"text/sitemap\"><param name=\"Local\" value=\"a.ht")})
        for (const HelpSitemapEntry& entry : entries) EXPECT_TRUE(entry.Locals.empty());
}

}  // namespace
}  // namespace lecterna
