// One compiled HTML help file opened read-only through chmlib: the objects inside it by
// path, each read whole. Knows nothing of topics, contents or context numbers (HelpFile).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct chmFile;

namespace lecterna {

class ChmArchive {
public:
    // Null when the file cannot be opened or is not a compiled HTML help file.
    static std::unique_ptr<ChmArchive> Open(const std::string& path);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // The object at `objectPath` ("/main.html", "/#SYSTEM"); nullopt when there is none or
    // it cannot be read whole (a damaged file).
    std::optional<std::string> Read(const std::string& objectPath) const;
    bool Contains(const std::string& objectPath) const;
    // Paths of the ordinary files inside (not directories, not the compiler's own records).
    std::vector<std::string> FilePaths() const;

private:
    explicit ChmArchive(chmFile* file) : FFile(file) {}
    chmFile* FFile;
};

}  // namespace lecterna
