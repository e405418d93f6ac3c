// The operating system's version record and the virtual-machine probe. The Windows
// release tables work on records like these; on Linux the record names the distribution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tresk::platform {

struct OsVersionRecord {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    // 0 Win32s, 1 the Windows 9x family, 2 the NT family; kPlatformLinux here.
    uint32_t platformId = 0;
    // The distribution's PRETTY_NAME on Linux; on Windows the registry's ProductName.
    std::string prettyName;
};

constexpr uint32_t kPlatformLinux = 0x4C4E5800;

// The running system's record (on Windows the real release, which RtlGetVersion tells
// whatever the program's manifest claims), or the override a test has set.
OsVersionRecord CurrentOsVersion();
// Nothing: back to the real one. Returns the override it replaces.
std::optional<OsVersionRecord> SetOsVersionOverride(std::optional<OsVersionRecord> record);

// The CPU's hypervisor bit, or a firmware system vendor of a known hypervisor (DMI on Linux,
// the registry's BIOS SystemManufacturer on Windows).
bool HypervisorDetected();

}  // namespace tresk::platform
