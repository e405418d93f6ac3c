/*
 * Reports the running Windows version, its product name, and whether a hypervisor shows itself.
 * CurrentOsVersion reads the real version through RtlGetVersion and the product name from the
 * registry. A record stored with SetOsVersionOverride replaces that lookup entirely. versionMutex
 * guards only the override, which both functions share.
 */
#include "platform/OsVersion.h"

#include <intrin.h>
#include <windows.h>

#include <mutex>
#include <utility>

#include "platform/Text.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

std::mutex versionMutex;
// Kept as a static inside a function, so it exists before any first use.
std::optional<OsVersionRecord>& Override() {
    static std::optional<OsVersionRecord> record;
    return record;
}

std::string MachineText(const wchar_t* key, const wchar_t* value) {
    wchar_t buffer[512];
    // RegGetValueW takes the size in bytes. RRF_RT_REG_SZ accepts only string values and yields a
    // terminated string, and any failure gives an empty text.
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return win::Narrow(buffer);
}

// GetVersionExW reports the release the program's manifest declares support for, not the
// running one; ntdll's RtlGetVersion does not lie.
bool RealVersion(OSVERSIONINFOEXW& info) {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")));
    return rtlGetVersion && rtlGetVersion(&info) == 0;
}

}  // namespace

OsVersionRecord CurrentOsVersion() {
    {
        std::lock_guard lock(versionMutex);
        // The lock covers only the override check, so the real lookup runs without it.
        if (Override()) return *Override();
    }
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    OsVersionRecord record;
    if (RealVersion(info)) {
        record.major = info.dwMajorVersion;
        record.minor = info.dwMinorVersion;
        record.build = info.dwBuildNumber;
        record.platformId = info.dwPlatformId;
    } else {
        // If the real version cannot be read, major, minor and build stay at the record's
        // defaults.
        record.platformId = VER_PLATFORM_WIN32_NT;
    }
    record.prettyName =
        MachineText(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName");
    return record;
}

std::optional<OsVersionRecord> SetOsVersionOverride(std::optional<OsVersionRecord> record) {
    std::lock_guard lock(versionMutex);
    // The previous override is swapped out and returned. Passing nullopt clears it.
    std::swap(Override(), record);
    return record;
}

bool HypervisorDetected() {
    int registers[4] = {};
    __cpuid(registers, 1);
    // CPUID leaf 1 sets bit 31 of ECX when a hypervisor is present.
    if ((static_cast<unsigned>(registers[2]) & (1u << 31)) != 0) return true;
    // What Linux reads from DMI, Windows keeps from the firmware's tables in the registry.
    const std::string vendor =
        UpperCase(MachineText(L"HARDWARE\\DESCRIPTION\\System\\BIOS", L"SystemManufacturer"));
    // The manufacturer is matched by substring after upper-casing, so any text that contains one
    // of these names counts.
    for (const char* known :
         {"VMWARE", "QEMU", "INNOTEK", "MICROSOFT CORPORATION", "XEN", "PARALLELS"}) {
        if (vendor.find(known) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tresk::platform
