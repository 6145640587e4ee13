// The shell folder numbers' constant names, which both platforms use for their overrides.
#include "platform/ShellFolders.h"

namespace lecterna {

namespace {

// Pairs a CSIDL number with the spelling of its constant, which GetWindowsDirectoryPath also uses
// as the overriding environment variable's name.
struct NamedFolder {
    int number;
    std::string_view name;
};

// Searched linearly; a number missing here has no name and therefore no environment override.
constexpr NamedFolder kNames[] = {
    {csidl::Personal, "CSIDL_PERSONAL"},
    {csidl::CommonDesktopDirectory, "CSIDL_COMMON_DESKTOPDIRECTORY"},
    {csidl::AppData, "CSIDL_APPDATA"},
    {csidl::LocalAppData, "CSIDL_LOCAL_APPDATA"},
    {csidl::CommonAppData, "CSIDL_COMMON_APPDATA"},
    {csidl::Windows, "CSIDL_WINDOWS"},
    {csidl::System, "CSIDL_SYSTEM"},
    {csidl::ProgramFiles, "CSIDL_PROGRAM_FILES"},
    {csidl::ProgramFilesCommon, "CSIDL_PROGRAM_FILES_COMMON"},
    {csidl::CommonDocuments, "CSIDL_COMMON_DOCUMENTS"},
    {csidl::CommonAdminTools, "CSIDL_COMMON_ADMINTOOLS"},
    {csidl::AdminTools, "CSIDL_ADMINTOOLS"},
};

}  // namespace

std::string_view CsidlName(int number) {
    for (const NamedFolder& folder : kNames)
        if (folder.number == number) return folder.name;
    // An empty view tells callers the number is not listed.
    return {};
}

}  // namespace lecterna
