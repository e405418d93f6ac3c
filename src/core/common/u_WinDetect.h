// TWinDetect: which system the updater runs on (display name, release predicates), admin
// rights and virtual machines. Each query reads the system afresh; the tables are pure
// functions of a version record so they can be checked with made-up records.
#pragma once

#include <string>

#include "platform/OsVersion.h"

namespace tresk {

class TWinDetect {
public:
    using Record = platform::OsVersionRecord;

    static bool IsWin32s() { return IsWin32s(Current()); }
    static bool IsWinNT() { return IsWinNT(Current()); }
    static bool IsWin9x() { return IsWin9x(Current()); }
    static bool IsWin2000() { return IsWin2000(Current()); }
    static bool IsWinXP() { return IsWinXP(Current()); }
    static bool IsVista() { return IsVista(Current()); }
    static bool IsWin7() { return IsWin7(Current()); }
    static bool IsWin8() { return IsWin8(Current()); }
    static bool IsWinME() { return IsWinME(Current()); }
    static bool IsWin98SE() { return IsWin98SE(Current()); }
    static bool IsWin95B() { return IsWin95B(Current()); }

    static std::string OSName();
    static std::string NTVariantName();
    static bool HasAdminRights();
    static bool IsVirtualMachine();

    static bool IsWin32s(const Record& r) { return r.platformId == 0; }
    static bool IsWinNT(const Record& r) { return r.platformId == 2; }
    static bool IsWin9x(const Record& r) { return r.platformId == 1 && r.major == 4; }
    static bool IsWin2000(const Record& r) { return IsWinNT(r) && r.major == 5; }
    static bool IsWinXP(const Record& r) {
        return IsWinNT(r) && r.major == 5 && r.minor == 1 && !IsVista(r) && !IsWin7(r);
    }
    static bool IsVista(const Record& r) { return IsWinNT(r) && r.major == 6 && r.minor == 0; }
    static bool IsWin7(const Record& r) {
        return IsWinNT(r) && r.major == 6 && r.minor == 1 && r.build >= 7600;
    }
    static bool IsWin8(const Record& r) { return IsWinNT(r) && r.major == 6 && r.minor == 2; }
    static bool IsWinME(const Record& r) { return IsWin9x(r) && r.minor >= 90; }
    static bool IsWin98SE(const Record& r) { return IsWin9x(r) && r.minor > 0; }
    static bool IsWin95B(const Record& r) { return IsWin9x(r) && r.minor == 0; }

    // productType: the registry's ProductType text ("WinNT", "ServerNT", "LanmanNT").
    static std::string OSName(const Record& r, const std::string& productType);
    static std::string NTVariantName(const Record& r, const std::string& productType);

private:
    static Record Current() { return platform::CurrentOsVersion(); }
    static std::string ProductType();
};

}  // namespace tresk
