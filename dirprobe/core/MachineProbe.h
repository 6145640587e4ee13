// The machine as the report reads it: the version record, the shell's special folders, the
// registry and the 32-bit-on-64-bit query. Each platform implements it; tests use a fake, so
// every rule of the report runs without an operating system behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dirprobe {

// The operating system's version record as the standard version query gives it.
struct VersionRecord {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
};

// One value read below HKEY_LOCAL_MACHINE.
struct RegistryText {
    enum class Kind {
        KeyMissing,    // the key does not open for reading
        ValueMissing,  // the key opens but holds no such value
        Text,          // a text value: `text` holds it
        NotText,       // the value exists with another type (a number, binary data, ...)
    };
    Kind kind = Kind::KeyMissing;
    std::string text;  // in the system's 8-bit code page
};

// The answer of the "32-bit process on 64-bit Windows" query.
enum class Wow64Answer {
    QueryMissing,  // the system has no such query (older systems)
    CallFailed,    // the query exists but refused to answer for this process
    No,
    Yes,
};

class MachineProbe {
public:
    virtual ~MachineProbe() = default;

    virtual VersionRecord Version() = 0;
    // The folder's current path by its CSIDL number, in the system's 8-bit code page; empty
    // when the system cannot report it.
    virtual std::string FolderPath(int csidl) = 0;
    // The value `valueName` of the key `key` below HKEY_LOCAL_MACHINE, opened read-only.
    virtual RegistryText ReadMachineText(std::string_view key, std::string_view valueName) = 0;
    virtual Wow64Answer IsWow64() = 0;
};

}  // namespace dirprobe
