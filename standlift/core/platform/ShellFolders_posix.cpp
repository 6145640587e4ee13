// Linux locations of the Windows special folders: the common application-data folder
// is /var/lib, the per-user folders follow the XDG base and user directories.
#include "platform/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace lecterna {

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, which
// GetWindowsDirectoryPath honours as an override.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Removes every trailing slash, so "/" itself becomes empty.
std::string WithoutTrailingSlash(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// A set but empty HOME falls through to the password database; the result is empty when neither
// knows a home.
std::string HomeFolder() {
    if (auto home = Environment("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// An XDG base directory: the variable when it holds an absolute path, else the default
// below the home folder.
std::string XdgBase(const char* variable, const char* homeRelativeDefault) {
    // A relative or empty value is ignored; with no home folder the result is empty rather than a
    // relative path.
    if (auto value = Environment(variable); value && !value->empty() && value->front() == '/') return *value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + homeRelativeDefault;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/..." or "/...".
std::optional<std::string> UserDocumentsFolder() {
    std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    if (!in) return std::nullopt;
    constexpr std::string_view kPrefix = "XDG_DOCUMENTS_DIR=\"";
    std::string line;
    // Lines other than the documents entry, and entries whose value is neither "$HOME..." nor
    // absolute, are skipped; the first usable one wins.
    while (std::getline(in, line)) {
        if (line.rfind(kPrefix, 0) != 0) continue;
        const std::size_t close = line.find('"', kPrefix.size());
        if (close == std::string::npos) continue;
        const std::string value = line.substr(kPrefix.size(), close - kPrefix.size());
        // For "$HOME/Docs" this returns the home folder followed by "/Docs".
        if (value.rfind("$HOME", 0) == 0) return HomeFolder() + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
    }
    return std::nullopt;
}

// Only four folders have Linux defaults; every other number yields an empty path.
std::string DefaultFolder(int number) {
    switch (number) {
    case csidl::CommonAppData:
        return "/var/lib";
    case csidl::AppData:
        return XdgBase("XDG_CONFIG_HOME", ".config");
    case csidl::LocalAppData:
        return XdgBase("XDG_DATA_HOME", ".local/share");
    case csidl::Personal: {
        if (auto documents = UserDocumentsFolder()) return *documents;
        const std::string home = HomeFolder();
        return home.empty() ? std::string() : home + "/Documents";
    }
    default:
        return {};
    }
}

}  // namespace

// An override is looked up only for listed numbers; its value, even empty, replaces the default.
std::string GetWindowsDirectoryPath(int number) {
    const std::string_view name = CsidlName(number);
    if (!name.empty())
        if (auto overridden = Environment(std::string(name).c_str())) return WithoutTrailingSlash(*overridden);
    return WithoutTrailingSlash(DefaultFolder(number));
}

}  // namespace lecterna
