// Special folders by their Windows shell folder number (CSIDL), mapped onto Linux
// locations. Any folder can be overridden by an environment variable named after its
// CSIDL constant, e.g. CSIDL_COMMON_APPDATA=/srv/lecterna-demo. On Windows the shell reports
// the folders itself (SHGetFolderPathW); the same overrides apply.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// Shell folder numbers that the programs ask for.
namespace csidl {
inline constexpr int Personal = 5;
inline constexpr int CommonDesktopDirectory = 25;
inline constexpr int AppData = 26;
inline constexpr int LocalAppData = 28;
inline constexpr int CommonAppData = 35;
inline constexpr int Windows = 36;
inline constexpr int System = 37;
inline constexpr int ProgramFiles = 38;
inline constexpr int ProgramFilesCommon = 43;
inline constexpr int CommonDocuments = 46;
inline constexpr int CommonAdminTools = 47;
inline constexpr int AdminTools = 48;
}  // namespace csidl

// The constant's name, e.g. "CSIDL_COMMON_APPDATA" for 35; empty for numbers not listed.
std::string_view CsidlName(int csidl);

// The folder's path without a trailing "/"; empty where Linux has no such folder.
// An environment variable named after the constant wins when set, even when empty
// (an empty value stands for a folder the system cannot report).
std::string GetWindowsDirectoryPath(int csidl);

}  // namespace lecterna
