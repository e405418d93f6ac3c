/*
 * Returns the machine's DNS host name as UTF-8, or an empty string when Windows cannot report it.
 */
#include "platform/HostName.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace tresk::platform {

std::string HostName() {
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return {};
    // The second call sets size to the length without the terminating zero.
    name.resize(size);
    return win::Narrow(name);
}

}  // namespace tresk::platform
