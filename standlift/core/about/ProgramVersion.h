// The program's version values, compiled in by the build: FileVersion (the project's
// version), InternalName (the build date) and LegalCopyright, as the about box shows them.
#pragma once

#include <string>

namespace lecterna {

struct VersionStrings {
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
};

// Defined in the source the build writes (ProgramVersion.cpp.in); a program links one. On
// Windows it reads the running program file's version block instead.
VersionStrings ProgramVersion();

}  // namespace lecterna
