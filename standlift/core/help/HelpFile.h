// Standlift's help file as the help window uses it: the compiled HTML help file opened and
// checked, with its title, default topic, contents, index, context-number map, topics and
// a search over the topics' text. Object paths are absolute inside the file ("/main.html").
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lecterna {

class ChmArchive;

struct HelpContentsEntry {
    std::string Name;
    std::string Path;  // empty for a heading without a page
    std::vector<HelpContentsEntry> Children;
};

struct HelpIndexEntry {
    std::string Keyword;
    std::string Title;  // the topic's title, when the index names it
    std::string Path;
    int Level = 0;  // 0 for a keyword, 1 for a sub-keyword, ...
};

struct HelpSearchHit {
    std::string Path;
    std::string Title;
    int Occurrences = 0;  // of all the query's words together
};

class HelpFile;

struct HelpOpenResult {
    std::unique_ptr<HelpFile> File;  // null when the file cannot be used
    std::string Error;               // then: what the operator is told
};

class HelpFile {
public:
    // Opens `path` and reads what every use needs. The file is refused when it is missing,
    // is no compiled HTML help file, or has a system record, contents or context map that
    // cannot be read, or context numbers that name no topic inside.
    static HelpOpenResult Open(const std::string& path);
    ~HelpFile();
    HelpFile(const HelpFile&) = delete;
    HelpFile& operator=(const HelpFile&) = delete;

    const std::string& Path() const { return FPath; }
    const std::string& Title() const { return FTitle; }
    const std::string& DefaultTopic() const { return FDefaultTopic; }
    const std::vector<HelpContentsEntry>& Contents() const { return FContents; }
    const std::vector<HelpIndexEntry>& Index() const { return FIndex; }
    const std::map<int, std::string>& ContextMap() const { return FContexts; }
    std::optional<std::string> TopicOfContext(int contextNumber) const;

    // The object at `path` (a part after "#" is ignored), nullopt when absent or unreadable.
    std::optional<std::string> Read(const std::string& path) const;
    // The HTML topics inside, in path order.
    const std::vector<std::string>& Topics() const { return FTopics; }
    // The title of a topic: the contents' name for it, else its own <title> or first <h1>.
    std::string TopicTitle(const std::string& path) const;

    // Topics whose text holds every word of `query` (letters and digits, any case), most
    // occurrences first. Words may be the beginnings of longer words: "stand" finds
    // "stands". An empty query finds nothing.
    std::vector<HelpSearchHit> Search(const std::string& query) const;

private:
    HelpFile() = default;
    struct TopicText {
        std::string Path;
        std::string Title;
        std::vector<std::string> Words;  // lower case, in order
    };
    const std::vector<TopicText>& SearchTexts() const;

    std::string FPath;
    std::unique_ptr<ChmArchive> FArchive;
    std::string FTitle;
    std::string FDefaultTopic;
    std::vector<HelpContentsEntry> FContents;
    std::vector<HelpIndexEntry> FIndex;
    std::map<int, std::string> FContexts;
    std::vector<std::string> FTopics;
    std::map<std::string, std::string> FContentsTitles;
    mutable std::optional<std::vector<TopicText>> FSearchTexts;  // read on the first search
};

// The context-number map of a compiled help file: `ivb` holds pairs of 32-bit little-endian
// numbers (context number, offset of its topic's name in `strings`) after a 32-bit byte
// count. Malformed input gives nullopt.
std::optional<std::map<int, std::string>> ParseContextMap(const std::string& ivb, const std::string& strings);

// The object that an alias target names, given the objects the file holds. Help compilers
// store the name as written ("main.html"), with a leading "/", or, as chmcmd does, as the
// full path of the source file on the machine that compiled it; that path ends in the
// object's path, which is the longest such ending found. Empty when nothing matches.
std::string ResolveAliasTarget(const std::string& target, const std::vector<std::string>& objects);

}  // namespace lecterna
