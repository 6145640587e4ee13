// Reading and checking the help file once, when the help window first needs it; topics and
// pictures are read from the file each time they are shown.
#include "help/HelpFile.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "help/ChmArchive.h"
#include "help/HelpSitemap.h"
#include "help/HelpText.h"

namespace lecterna {

namespace {

// Codes of the records in the file's "/#SYSTEM" object.
constexpr std::uint16_t kSystemContentsFile = 0;
constexpr std::uint16_t kSystemIndexFile = 1;
constexpr std::uint16_t kSystemDefaultTopic = 2;
constexpr std::uint16_t kSystemTitle = 3;

// Four bytes from `at`, least significant first: 10 00 00 00 gives 16. There is no bounds check;
// callers keep at + 4 within the string.
std::uint32_t ReadLe32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Two bytes from `at`, least significant first; callers keep at + 2 within the string.
std::uint16_t ReadLe16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

// The records of "/#SYSTEM": a 32-bit version, then records of a 16-bit code, a 16-bit
// length and that many bytes. Text records end with a zero byte.
std::optional<std::map<std::uint16_t, std::string>> ParseSystem(const std::string& system) {
    // A block shorter than the version word is damaged; one of exactly four bytes gives an empty
    // set of records.
    if (system.size() < 4) return std::nullopt;
    std::map<std::uint16_t, std::string> records;
    std::size_t at = 4;
    // One to three trailing bytes that cannot hold a record header are ignored, not refused.
    while (at + 4 <= system.size()) {
        const std::uint16_t code = ReadLe16(system, at);
        const std::uint16_t length = ReadLe16(system, at + 2);
        at += 4;
        // A length that runs past the end refuses the whole object, so no record is ever cut short
        // by the end of the data.
        if (at + length > system.size()) return std::nullopt;
        std::string value = system.substr(at, length);
        if (const std::size_t zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
        // emplace keeps the first record of a code; a repeated code is dropped.
        records.emplace(code, std::move(value));
        at += length;
    }
    return records;
}

// Compares a lower-cased copy, so "/Setup.HTM" is a topic and "/page.html.bak" is not.
bool IsTopicPath(const std::string& path) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto endsWith = [&](const char* ending) {
        const std::string_view e(ending);
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    return endsWith(".html") || endsWith(".htm");
}

std::string WithoutFragment(const std::string& path) { return path.substr(0, path.find('#')); }

// A contents or index reference as an object path, keeping its "#" part so that the page
// opens at that heading.
std::string SitemapPath(const std::string& local) {
    // A reference that resolves to nothing gives the empty path without its fragment; otherwise
    // the part from its first "#" is put back.
    const std::string path = ResolveHelpPath("/", local);
    const std::size_t hash = local.find('#');
    return path.empty() || hash == std::string::npos ? path : path + local.substr(hash);
}

// Depth first, keeping the tree's shape, and using only an entry's first reference. `titles` maps
// each page, fragment dropped, to the name of the first entry linking it, since emplace keeps an
// existing key.
void ConvertContents(const std::vector<HelpSitemapEntry>& from, std::vector<HelpContentsEntry>& to,
                     std::map<std::string, std::string>& titles) {
    for (const HelpSitemapEntry& entry : from) {
        HelpContentsEntry item;
        item.Name = entry.Name;
        if (!entry.Locals.empty()) item.Path = SitemapPath(entry.Locals.front());
        if (!item.Path.empty()) titles.emplace(WithoutFragment(item.Path), item.Name);
        ConvertContents(entry.Children, item.Children, titles);
        to.push_back(std::move(item));
    }
}

// Flattens the tree depth first, with `level` counting the nesting from 0. A keyword naming two
// topics gives two lines; a reference without a matching title gets an empty one.
void ConvertIndex(const std::vector<HelpSitemapEntry>& from, int level, std::vector<HelpIndexEntry>& to) {
    for (const HelpSitemapEntry& entry : from) {
        // One line for each topic a keyword names; a keyword without topics still heads its
        // sub-keywords.
        if (entry.Locals.empty()) to.push_back({entry.Name, {}, {}, level});
        for (std::size_t i = 0; i < entry.Locals.size(); ++i) {
            const std::string title = i < entry.Titles.size() ? entry.Titles[i] : std::string();
            to.push_back({entry.Name, title, SitemapPath(entry.Locals[i]), level});
        }
        ConvertIndex(entry.Children, level + 1, to);
    }
}

// Splits at every ASCII byte that is neither a letter nor a digit: "Stand-Lift 2" gives "stand",
// "lift" and "2".
std::vector<std::string> LowerWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes of non-ASCII letters belong to words, so that "Größe" stays one word.
        if (std::isalnum(u) || u >= 0x80) {
            word += static_cast<char>(std::tolower(u));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Only an existing regular file counts, so a directory of that name is refused before chmlib sees
// it.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The first 32-bit word is the byte count of the pairs that follow, each a 32-bit context number
// and a 32-bit offset into `strings`. A count of 16 gives two pairs, read at 4 and 12.
std::optional<std::map<int, std::string>> ParseContextMap(const std::string& ivb, const std::string& strings) {
    if (ivb.size() < 4) return std::nullopt;
    const std::uint32_t bytes = ReadLe32(ivb, 0);
    // The four-byte minimum is checked first, so ivb.size() - 4 cannot wrap.
    if (bytes % 8 != 0 || bytes > ivb.size() - 4) return std::nullopt;
    std::map<int, std::string> contexts;
    for (std::size_t at = 4; at < 4 + bytes; at += 8) {
        const auto number = static_cast<std::int32_t>(ReadLe32(ivb, at));
        const std::uint32_t offset = ReadLe32(ivb, at + 4);
        // An offset outside `strings` refuses the map; a string with no terminator runs to the end
        // of `strings`.
        if (offset >= strings.size()) return std::nullopt;
        const std::size_t end = strings.find('\0', offset);
        contexts[number] = strings.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
    }
    return contexts;
}

// Backslashes become slashes and a leading slash is added, so build\help\main.html is matched as
// /build/help/main.html. The result is the longest object path forming a whole tail of it,
// ignoring ASCII case; empty when none does.
std::string ResolveAliasTarget(const std::string& target, const std::vector<std::string>& objects) {
    std::string normal = target;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (!normal.empty() && normal.front() != '/') normal.insert(normal.begin(), '/');
    const auto sameNoCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::string best;
    for (const std::string& object : objects) {
        // A longer object cannot be the target's ending, and one no longer than the best cannot
        // improve it, so the first of equal lengths wins.
        if (object.size() > normal.size() || object.size() <= best.size()) continue;
        // The object's path must be a whole ending of the target: "/main.html" ends
        // "/build/help/main.html", but "/ain.html" does not.
        if (sameNoCase(std::string_view(normal).substr(normal.size() - object.size()), object)) best = object;
    }
    return best;
}

HelpOpenResult HelpFile::Open(const std::string& path) {
    const auto refuse = [&](const std::string& why) {
        return HelpOpenResult{nullptr, "Unable to read the help file " + path + ": " + why};
    };
    if (!FileExists(path)) return refuse("the file does not exist.");
    std::unique_ptr<ChmArchive> archive = ChmArchive::Open(path);
    if (!archive) return refuse("it is not a compiled HTML help file.");

    const std::optional<std::string> systemBytes = archive->Read("/#SYSTEM");
    const std::optional<std::map<std::uint16_t, std::string>> system =
        systemBytes ? ParseSystem(*systemBytes) : std::nullopt;
    if (!system) return refuse("its system record is damaged.");

    std::unique_ptr<HelpFile> file(new HelpFile());
    file->FPath = path;
    const auto record = [&](std::uint16_t code) {
        const auto found = system->find(code);
        return found == system->end() ? std::string() : found->second;
    };
    file->FTitle = record(kSystemTitle);
    const std::string contentsName = record(kSystemContentsFile);
    const std::string indexName = record(kSystemIndexFile);

    // Only .html and .htm objects are searched; sorting them fixes the order of search hits with
    // equal counts.
    for (std::string& object : archive->FilePaths())
        if (IsTopicPath(object)) file->FTopics.push_back(std::move(object));
    std::sort(file->FTopics.begin(), file->FTopics.end());

    // A contents file that is not named counts as missing.
    const std::optional<std::string> contents =
        contentsName.empty() ? std::nullopt : archive->Read(ResolveHelpPath("/", contentsName));
    if (!contents) return refuse("its table of contents is missing or damaged.");
    ConvertContents(ParseSitemap(*contents), file->FContents, file->FContentsTitles);
    if (file->FContents.empty()) return refuse("its table of contents is empty.");

    // The index may be absent; one that is named but unreadable refuses the file, while one that
    // parses to nothing is accepted.
    if (!indexName.empty()) {
        const std::optional<std::string> index = archive->Read(ResolveHelpPath("/", indexName));
        if (!index) return refuse("its index is damaged.");
        ConvertIndex(ParseSitemap(*index), 0, file->FIndex);
    }

    // A file without context numbers is a help file still; one whose numbers are damaged
    // or lead nowhere is not.
    if (archive->Contains("/#IVB")) {
        const std::optional<std::string> ivb = archive->Read("/#IVB");
        const std::optional<std::string> strings = archive->Read("/#STRINGS");
        const std::optional<std::map<int, std::string>> contexts =
            ivb && strings ? ParseContextMap(*ivb, *strings) : std::nullopt;
        if (!contexts) return refuse("its context numbers are damaged.");
        std::vector<std::string> objects = archive->FilePaths();
        for (const auto& [number, target] : *contexts) {
            const std::string topic = ResolveAliasTarget(target, objects);
            // The first number that leads to no object stops the open.
            if (topic.empty()) return refuse("context number " + std::to_string(number) + " names no topic in it.");
            file->FContexts[number] = topic;
        }
    }

    file->FDefaultTopic = ResolveHelpPath("/", record(kSystemDefaultTopic));
    // An empty record, or one naming no object in the file, brings the fallback. Only top-level
    // contents entries are looked at, not their children, and with no entry having a path the
    // default stays empty.
    if (record(kSystemDefaultTopic).empty() || !archive->Contains(file->FDefaultTopic)) {
        // Without a usable default topic the first page of the contents stands in.
        file->FDefaultTopic.clear();
        for (const HelpContentsEntry& entry : file->FContents)
            if (!entry.Path.empty()) {
                file->FDefaultTopic = WithoutFragment(entry.Path);
                break;
            }
    }
    // Kept for the file's lifetime, because topics, titles and search texts are read through it
    // later.
    file->FArchive = std::move(archive);
    return {std::move(file), {}};
}

HelpFile::~HelpFile() = default;

std::optional<std::string> HelpFile::TopicOfContext(int contextNumber) const {
    const auto found = FContexts.find(contextNumber);
    if (found == FContexts.end()) return std::nullopt;
    return found->second;
}

// The fragment is dropped, so "/main.html#top" reads /main.html; each call reads the file again.
std::optional<std::string> HelpFile::Read(const std::string& path) const {
    return FArchive->Read(WithoutFragment(path));
}

// The contents' name for the page comes first; otherwise the page's HTML title, or empty when the
// page cannot be read.
std::string HelpFile::TopicTitle(const std::string& path) const {
    const std::string page = WithoutFragment(path);
    if (const auto found = FContentsTitles.find(page); found != FContentsTitles.end()) return found->second;
    const std::optional<std::string> html = FArchive->Read(page);
    return html ? HtmlTitle(*html) : std::string();
}

// Built on the first search and kept, so later searches read no topics. A topic's words take its
// HTML title as well as its text.
const std::vector<HelpFile::TopicText>& HelpFile::SearchTexts() const {
    if (!FSearchTexts) {
        FSearchTexts.emplace();
        for (const std::string& path : FTopics) {
            const std::optional<std::string> html = FArchive->Read(path);
            if (!html) continue;  // a damaged topic is not found; showing it reports it
            FSearchTexts->push_back({path, TopicTitle(path), LowerWords(HtmlTitle(*html) + " " + HtmlToText(*html))});
        }
    }
    return *FSearchTexts;
}

// Each query word matches any topic word it begins, and a topic is a hit only when every query
// word matches. For "stand he" over stand, standing and height, the score is 2 + 1 = 3.
std::vector<HelpSearchHit> HelpFile::Search(const std::string& query) const {
    const std::vector<std::string> wanted = LowerWords(query);
    std::vector<HelpSearchHit> hits;
    if (wanted.empty()) return hits;
    for (const TopicText& topic : SearchTexts()) {
        int total = 0;
        bool all = true;
        for (const std::string& word : wanted) {
            const int count =
                static_cast<int>(std::count_if(topic.Words.begin(), topic.Words.end(), [&](const std::string& w) {
                    return w.compare(0, word.size(), word) == 0;
                }));
            if (count == 0) {
                all = false;
                break;
            }
            total += count;
        }
        if (all) hits.push_back({topic.Path, topic.Title, total});
    }
    // Stable, so hits with equal counts keep the sorted path order of the topics.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const HelpSearchHit& a, const HelpSearchHit& b) { return a.Occurrences > b.Occurrences; });
    return hits;
}

}  // namespace lecterna
