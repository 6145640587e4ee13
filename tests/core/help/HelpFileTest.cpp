// Standlift.chm as the build makes it, read back through the reader the help window uses:
// the context map, the contents, the index, the links and pictures of every topic, the
// search, and help files that are missing or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "TempFolder.h"
#include "help/HelpFile.h"
#include "help/HelpText.h"

namespace lecterna {
namespace {

// The path of the help file the build produced comes from the STANDLIFT_CHM macro, so these tests
// read the real build output.
constexpr char kBuiltHelpFile[] = STANDLIFT_CHM;

class BuiltHelpFile : public ::testing::Test {
protected:
    // Opens the built file once for the whole suite; the reader leaves its owning pointer for
    // File, which every test shares and TearDownTestSuite deletes.
    static void SetUpTestSuite() {
        HelpOpenResult opened = HelpFile::Open(kBuiltHelpFile);
        ASSERT_TRUE(opened.File) << opened.Error;
        File = opened.File.release();
    }
    static void TearDownTestSuite() {
        delete File;
        File = nullptr;
    }
    static HelpFile* File;
};
HelpFile* BuiltHelpFile::File = nullptr;

TEST_F(BuiltHelpFile, ContextNumbersNameTheTopicsOfTheThreeWindows) {
    const std::tuple<int, const char*, const char*> windows[] = {
        {10, "/main.html", "The main window"},
        {20, "/database.html", "The database window"},
        {30, "/runorder.html", "The run order window"},
    };
    // Exactly three context numbers are mapped, one per window, and each must lead to a topic
    // whose contents title and HTML title agree.
    EXPECT_EQ(File->ContextMap().size(), 3u);
    for (const auto& [number, path, title] : windows) {
        ASSERT_EQ(File->TopicOfContext(number), std::optional<std::string>(path)) << number;
        EXPECT_EQ(File->TopicTitle(path), title);
        const std::optional<std::string> html = File->Read(path);
        ASSERT_TRUE(html);
        EXPECT_EQ(HtmlTitle(*html), title);
    }
    // Numbers just outside the mapped ones, 0 and 40, have no topic.
    EXPECT_FALSE(File->TopicOfContext(0));
    EXPECT_FALSE(File->TopicOfContext(40));
}

TEST_F(BuiltHelpFile, ContentsReadBackAsWritten) {
    EXPECT_EQ(File->Title(), "Standlift Help");
    EXPECT_EQ(File->DefaultTopic(), "/index.html");
    std::vector<std::string> top;
    for (const HelpContentsEntry& entry : File->Contents()) top.push_back(entry.Name);
    EXPECT_EQ(top, (std::vector<std::string>{"Standlift at a glance", "Windows", "Running a conference session",
                                             "Rehearsing with the stand simulator", "Settings and files",
                                             "Troubleshooting", "Using this help"}));
    // The second top-level entry is a heading only, with no path of its own, holding the four
    // window topics, of which three are checked by path.
    const HelpContentsEntry& windows = File->Contents()[1];
    EXPECT_TRUE(windows.Path.empty());
    ASSERT_EQ(windows.Children.size(), 4u);
    EXPECT_EQ(windows.Children[0].Path, "/main.html");
    EXPECT_EQ(windows.Children[1].Path, "/database.html");
    EXPECT_EQ(windows.Children[2].Path, "/runorder.html");

    // Every topic is in the contents, and every contents entry is a readable topic.
    std::set<std::string> listed;
    // A lambda cannot name itself, so it recurses by taking itself as self; entries with a path
    // are recorded and must be readable, and headings only descend.
    const auto walk = [&](const auto& self, const std::vector<HelpContentsEntry>& entries) -> void {
        for (const HelpContentsEntry& entry : entries) {
            if (!entry.Path.empty()) {
                listed.insert(entry.Path);
                EXPECT_TRUE(File->Read(entry.Path)) << entry.Path;
            }
            self(self, entry.Children);
        }
    };
    walk(walk, File->Contents());
    // Equal sets mean no topic is left out of the contents and no contents entry names anything
    // outside the topic list.
    EXPECT_EQ(listed, std::set<std::string>(File->Topics().begin(), File->Topics().end()));
}

TEST_F(BuiltHelpFile, IndexKeywordsLeadToTopicsThatExist) {
    ASSERT_GE(File->Index().size(), 30u);
    // Keyed by keyword, so a keyword listed twice keeps only its last path for the checks below.
    std::map<std::string, std::string> keywords;
    for (const HelpIndexEntry& entry : File->Index()) {
        EXPECT_TRUE(File->Read(entry.Path)) << entry.Keyword << " -> " << entry.Path;
        keywords[entry.Keyword] = entry.Path;
    }
    EXPECT_EQ(keywords["Take"], "/main.html");
    EXPECT_EQ(keywords["dialout group"], "/troubleshooting.html");
    // An index path may carry an anchor, and Read must still find the topic for it, as the loop
    // above checks.
    EXPECT_EQ(keywords["Closing Standlift"], "/session.html#closing");
    EXPECT_EQ(keywords["Simulator"], "/rehearsal.html");
}

// A broken link or a picture left out of the file would show the operator a missing page.
TEST_F(BuiltHelpFile, EveryLinkAndPictureInsideTheFileIsThere) {
    // Group 1 is the attribute name and group 2 its double-quoted value; matching ignores case, so
    // HREF and SRC are found too.
    const std::regex reference(R"re((href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    int pictures = 0;
    int links = 0;
    for (const std::string& topic : File->Topics()) {
        const std::string html = File->Read(topic).value_or("");
        ASSERT_FALSE(html.empty()) << topic;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator(); ++it) {
            const std::string target = ResolveHelpPath(topic, (*it)[2].str());
            if (target.empty()) continue;  // outside the file
            EXPECT_TRUE(File->Read(target)) << topic << " refers to " << (*it)[2].str();
            ((*it)[1].str() == "src" ? pictures : links)++;
        }
    }
    // Lower bounds keep the test from passing with nothing checked if the pattern stopped
    // matching.
    EXPECT_GE(pictures, 2);
    EXPECT_GE(links, 20);
    const std::optional<std::string> png = File->Read("/art/manual-stand.png");
    ASSERT_TRUE(png);
    // A PNG begins with a fixed signature whose bytes 1 to 3 are the letters PNG, so this shows
    // the stored bytes are a PNG image.
    EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST_F(BuiltHelpFile, SearchFindsTopicsHoldingEveryWord) {
    const auto paths = [](const std::vector<HelpSearchHit>& hits) {
        std::vector<std::string> out;
        for (const HelpSearchHit& hit : hits) out.push_back(hit.Path);
        return out;
    };
    EXPECT_EQ(paths(File->Search("dialout")), std::vector<std::string>{"/troubleshooting.html"});
    // Any case, beginnings of words, every word required.
    const std::vector<HelpSearchHit> serial = File->Search("SERIAL permiss");
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(serial.front().Path, "/troubleshooting.html");
    EXPECT_EQ(serial.front().Title, "Troubleshooting");
    // Every word must occur in a topic: dialout alone finds a topic, adding glass finds none.
    EXPECT_TRUE(File->Search("dialout glass").empty());
    EXPECT_TRUE(File->Search("zebracrossing").empty());
    // Queries with no words, empty or only separators, find nothing rather than everything.
    EXPECT_TRUE(File->Search("").empty());
    EXPECT_TRUE(File->Search(" ,.; ").empty());
    // Most occurrences first.
    const std::vector<HelpSearchHit> take = File->Search("take");
    ASSERT_GE(take.size(), 4u);
    // Hits are ordered by Occurrences, never increasing from one to the next.
    for (std::size_t i = 1; i < take.size(); ++i) EXPECT_GE(take[i - 1].Occurrences, take[i].Occurrences);
    // Markup is not text: no topic is found by a tag or attribute name.
    EXPECT_TRUE(File->Search("stylesheet").empty());
}

// Each test gets a fresh temporary folder; Write puts raw bytes there in binary mode and returns
// the path.
class DamagedHelpFile : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Dir.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string BuiltBytes() {
        std::ifstream in(kBuiltHelpFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    test::TempFolder Dir;
};

TEST_F(DamagedHelpFile, IsRefusedWithAReasonNamingTheFile) {
    const std::string built = BuiltBytes();
    ASSERT_GT(built.size(), 4000u);
    std::string scrambled = built;
    // Overwrite the compressed content (the topics, contents and index) past the headers.
    for (std::size_t i = scrambled.size() / 2; i < scrambled.size(); ++i) scrambled[i] = static_cast<char>(i * 7);
    // Each case is a name, the path written (empty for a file never written) and a piece the error
    // must contain; an empty piece checks only the common prefix.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"missing", "", "the file does not exist."},
        {"empty", Write("empty.chm", ""), "it is not a compiled HTML help file."},
        {"text", Write("text.chm", std::string(5000, 'x')), "it is not a compiled HTML help file."},
        {"first half", Write("half.chm", built.substr(0, built.size() / 2)), ""},
        {"scrambled", Write("scrambled.chm", scrambled), ""},
    };
    for (const auto& [what, written, reason] : cases) {
        // The missing case points at a name in the temporary folder that nothing wrote.
        const std::string path = written.empty() ? Dir.Path() + "/Standlift.chm" : written;
        const HelpOpenResult opened = HelpFile::Open(path);
        EXPECT_FALSE(opened.File) << what;
        // rfind from position 0 can only match at the start, so this is a starts-with check on the
        // prefix naming the path.
        EXPECT_EQ(opened.Error.rfind("Unable to read the help file " + path + ": ", 0), 0u)
            << what << ": " << opened.Error;
        if (!reason.empty()) {
            EXPECT_NE(opened.Error.find(reason), std::string::npos) << what << ": " << opened.Error;
        }
    }
}

TEST(HelpContextMap, ReadsPairsOfNumberAndName) {
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    const std::string strings = std::string("\0/main.html\0/b.html\0", 20);
    // The first word is the byte length of the pairs after it, 16 for two pairs of number and
    // offset; offset 1 gives /main.html and 12 gives /b.html.
    const auto map = ParseContextMap(le32(16) + le32(10) + le32(1) + le32(20) + le32(12), strings);
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, (std::map<int, std::string>{{10, "/main.html"}, {20, "/b.html"}}));
    EXPECT_EQ(ParseContextMap(le32(0), strings), (std::map<int, std::string>{}));
    // A count that runs past the data, is not whole pairs, or an offset past the names.
    EXPECT_FALSE(ParseContextMap(le32(24) + le32(10) + le32(1) + le32(20) + le32(12), strings));
    EXPECT_FALSE(ParseContextMap(le32(12) + le32(10) + le32(1) + le32(20), strings));
    // Here offset 20 equals the size of the name block, so it points past its last byte.
    EXPECT_FALSE(ParseContextMap(le32(8) + le32(10) + le32(20), strings));
    EXPECT_FALSE(ParseContextMap("ab", strings));
}

TEST(HelpContextMap, AliasTargetsAsCompilersStoreThem) {
    // Stored targets may be bare names, build-machine absolute paths or Windows paths; the
    // matching object is found by its trailing path segments, ignoring case.
    const std::vector<std::string> objects = {"/main.html", "/art/a.png", "/a.png", "/runorder.html"};
    const std::pair<const char*, const char*> cases[] = {
        {"main.html", "/main.html"},
        {"/main.html", "/main.html"},
        {"MAIN.HTML", "/main.html"},
        {"/work/build/help/chm/main.html", "/main.html"},
        {"C:\\build\\help\\runorder.html", "/runorder.html"},
        {"/x/art/a.png", "/art/a.png"},
        {"/x/a.png", "/a.png"},
        {"/work/domain.html", ""},
        {"", ""},
    };
    // /x/art/a.png takes /art/a.png, the longer match, over /a.png, and /work/domain.html matches
    // nothing because main.html must be a whole segment, not the end of a longer name.
    for (const auto& [target, object] : cases) EXPECT_EQ(ResolveAliasTarget(target, objects), object) << target;
}

}  // namespace
}  // namespace lecterna
