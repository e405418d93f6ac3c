/*
 * Reports the system's name and kernel version and tells whether a hypervisor is present. A record
 * set through SetOsVersionOverride, kept behind versionMutex, is returned in place of the real
 * values; reading the system itself happens outside the lock.
 */
#include "platform/OsVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/Text.h"

namespace tresk::platform {

namespace {

std::mutex versionMutex;
std::optional<OsVersionRecord>& Override() {
    static std::optional<OsVersionRecord> record;
    return record;
}

std::string PrettyName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string value = line.substr(12);
            // One quote is stripped from each end, so PRETTY_NAME="My OS 1.0" gives My OS 1.0.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    // With no os-release file holding PRETTY_NAME, uname gives, for example, "Linux 6.8.0".
    utsname name{};
    return uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Linux";
}

}  // namespace

OsVersionRecord CurrentOsVersion() {
    {
        std::lock_guard lock(versionMutex);
        if (Override()) return *Override();
    }
    OsVersionRecord record;
    record.platformId = kPlatformLinux;
    record.prettyName = PrettyName();
    utsname name{};
    if (uname(&name) == 0) {
        unsigned major = 0, minor = 0;
        // A release such as 6.8.0-45-generic gives major 6 and minor 8; if fewer than two numbers
        // parse, both keep their defaults.
        if (std::sscanf(name.release, "%u.%u", &major, &minor) == 2) {
            record.major = major;
            record.minor = minor;
        }
    }
    return record;
}

std::optional<OsVersionRecord> SetOsVersionOverride(std::optional<OsVersionRecord> record) {
    std::lock_guard lock(versionMutex);
    // The swap hands back the previous override, so passing it in again later restores it.
    std::swap(Override(), record);
    return record;
}

bool HypervisorDetected() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1, ECX bit 31 is the hypervisor-present bit; otherwise the DMI system vendor is
    // matched against known names.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 31)) != 0) return true;
#endif
    std::string vendor;
    std::getline(std::ifstream("/sys/class/dmi/id/sys_vendor"), vendor);
    vendor = UpperCase(vendor);
    for (const char* known :
         {"VMWARE", "QEMU", "INNOTEK", "MICROSOFT CORPORATION", "XEN", "PARALLELS"}) {
        if (vendor.find(known) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tresk::platform
