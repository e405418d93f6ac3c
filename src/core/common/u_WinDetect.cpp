/*
 * Gives a display name for the running system from a platform version record, and answers
 * admin-rights and hypervisor queries. The overloads that take a record depend only on that record
 * and the ProductType text, so they are pure. The overloads without arguments read Current() and,
 * only for the NT family, the registry's ProductType, then delegate to them. HasAdminRights and
 * IsVirtualMachine forward to platform checks.
 */
#include "core/common/u_WinDetect.h"

#include "core/common/u_Utility.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tresk {

std::string TWinDetect::OSName(const Record& r, const std::string& productType) {
    // Linux records are named by their own prettyName before any Windows predicate is tried.
    if (r.platformId == platform::kPlatformLinux) return r.prettyName;
    // Newer releases are tested first, and the order matters where predicates overlap: a 9x minor
    // of 90 satisfies both IsWinME and IsWin98SE, so ME must be tested before 98SE.
    if (IsWin8(r)) return "Windows 8";
    if (IsWin7(r)) return "Windows 7";
    if (IsVista(r)) return "Windows Vista";
    if (IsWinXP(r)) return "Windows XP";
    if (IsWinME(r)) return "Windows ME";
    if (IsWin98SE(r)) return "Windows 98SE";
    if (IsWin95B(r)) return "Windows 95B";
    // Windows 2000 has no case of its own here and, like older NT records, reaches NTVariantName,
    // which needs the product type.
    if (IsWinNT(r)) return NTVariantName(r, productType);
    return {};
}

std::string TWinDetect::NTVariantName(const Record& r, const std::string& productType) {
    std::string result = "[NT Variant]";
    if (!IsWinNT(r)) return result;
    const std::string type = platform::UpperCase(productType);
    if (type == "WINNT") {
        result = "Windows NT Workstation";
        if (IsWin8(r)) {
            result = "Windows 8";
        } else if (IsWin7(r)) {
            result = "Windows 7";
        } else if (IsVista(r)) {
            result = "Windows Vista";
        } else if (IsWinXP(r)) {
            result = "Windows XP";
        } else if (IsWin2000(r)) {
            result = "Windows 2000 Professional";
        }
    } else if (type == "SERVERNT") {
        result = "Windows NT Server";
        if (IsWinXP(r)) {
            result = "Windows XP Server";
        } else if (IsWin2000(r)) {
            result = "Windows 2000 Server";
        }
    } else if (type == "LANMANNT") {
        result = "Windows 2000 Advanced Server";
    }
    return result;
}

std::string TWinDetect::ProductType() {
    try {
        platform::TRegistry reg(platform::RegistryHive::LocalMachine);
        // A missing key, or any exception, gives empty text. NTVariantName then matches no product
        // type and returns "Windows NT"-free "[NT Variant]".
        if (!reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\ProductOptions")) return {};
        return reg.ReadString("ProductType");
    } catch (const std::exception&) {
        return {};
    }
}

std::string TWinDetect::OSName() {
    const Record r = Current();
    return OSName(r, IsWinNT(r) ? ProductType() : "");
}

std::string TWinDetect::NTVariantName() {
    const Record r = Current();
    return NTVariantName(r, IsWinNT(r) ? ProductType() : "");
}

bool TWinDetect::HasAdminRights() {
    const Record r = Current();
    // 9x records answer true without any check. Win32s and unknown platform ids reach the final
    // false.
    if (IsWin9x(r)) return true;
    // Linux has no NT family; its nearest equivalent of the token test is asked instead.
    if (IsWinNT(r) || r.platformId == platform::kPlatformLinux) return TUtility::IsUserAdmin();
    return false;
}

bool TWinDetect::IsVirtualMachine() {
    return platform::HypervisorDetected();
}

}  // namespace tresk
