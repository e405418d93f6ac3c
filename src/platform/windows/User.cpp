#include "platform/User.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace tresk::platform {

std::string SystemLoginName() {
    // Every look at a folder's lock asks for the name; a process keeps its user.
    static const std::string name = [] {
        wchar_t buffer[257];  // UNLEN + 1
        DWORD size = sizeof buffer / sizeof buffer[0];
        if (!::GetUserNameW(buffer, &size) || size == 0) return std::string();
        return win::Narrow(std::wstring_view(buffer, size - 1));
    }();
    return name;
}

bool IsAdministrator() {
    // The token's own membership of the Administrators group: with UAC, a member whose
    // token is filtered (not elevated) has the group for deny only, which does not count.
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                    DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return false;
    }
    BOOL member = FALSE;
    if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    ::FreeSid(administrators);
    return member != FALSE;
}

}  // namespace tresk::platform
