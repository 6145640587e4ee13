// chmlib behind a small interface, so that nothing else includes chm_lib.h.
#include "help/ChmArchive.h"

#include <chm_lib.h>

namespace lecterna {

std::unique_ptr<ChmArchive> ChmArchive::Open(const std::string& path) {
    chmFile* file = chm_open(path.c_str());
    if (file == nullptr) return nullptr;
    // The constructor is private, so the archive is built with new here; from then on it owns the
    // chmlib handle and closes it once, since copying is deleted.
    return std::unique_ptr<ChmArchive>(new ChmArchive(file));
}

ChmArchive::~ChmArchive() { chm_close(FFile); }

std::optional<std::string> ChmArchive::Read(const std::string& objectPath) const {
    chmUnitInfo unit{};
    if (chm_resolve_object(FFile, objectPath.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // The buffer takes the object's full length up front; an empty object comes back as an empty
    // string without asking chmlib to read anything.
    std::string bytes(static_cast<std::size_t>(unit.length), '\0');
    if (unit.length == 0) return bytes;
    // A short read means a damaged compressed section: no half topics.
    const LONGINT64 got = chm_retrieve_object(FFile, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                              static_cast<LONGINT64>(unit.length));
    if (got != static_cast<LONGINT64>(unit.length)) return std::nullopt;
    return bytes;
}

bool ChmArchive::Contains(const std::string& objectPath) const {
    chmUnitInfo unit{};
    return chm_resolve_object(FFile, objectPath.c_str(), &unit) == CHM_RESOLVE_SUCCESS;
}

namespace {

// Appends each path chmlib reports and always asks it to go on, so every entry the flags allow is
// collected.
int CollectFile(chmFile*, chmUnitInfo* unit, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(unit->path);
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

std::vector<std::string> ChmArchive::FilePaths() const {
    std::vector<std::string> paths;
    chm_enumerate(FFile, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &paths);
    return paths;
}

}  // namespace lecterna
