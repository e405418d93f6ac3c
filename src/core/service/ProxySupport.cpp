/*
 * Reads the proxy settings from the ini beside the executable and turns them into a transfer
 * proxy; the stored password is decoded as it is read.
 */
#include "core/service/ProxySupport.h"

#include "core/common/u_Utility.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace tresk {

std::string ProxySettingsFileName() {
    return TUtility::ExeDir() + "ProxySetting.ini";
}

TProxySettings ReadProxySettings() {
    TProxySettings settings;
    const std::string fileName = ProxySettingsFileName();
    if (!FileExists(fileName)) return settings;
    const platform::ProfileFile ini(fileName);
    settings.Active = ini.ReadBool("proxy", "Actief", false);
    // An inactive proxy returns before the other keys are read, so their defaults stay.
    if (!settings.Active) return settings;
    settings.Port = ini.ReadInteger("Proxy", "Port", -1);
    settings.Server = ini.ReadString("Proxy", "URL", "");
    settings.UserName = ini.ReadString("Proxy", "Naam", "");
    settings.Password = DecodeProxyPassword(ini.ReadString("Proxy", "Pass", ""));
    return settings;
}

platform::TransferProxy TransferProxyOf(const TProxySettings& settings) {
    platform::TransferProxy proxy;
    if (!settings.Active || settings.Server.empty()) return proxy;
    proxy.kind = platform::TransferProxy::Kind::Server;
    proxy.server = settings.Server;
    // Server "px" with port 8080 becomes "px:8080"; a port of -1 adds nothing.
    if (settings.Port >= 0) proxy.server += ":" + std::to_string(settings.Port);
    proxy.userName = settings.UserName;
    proxy.password = settings.Password;
    return proxy;
}

std::string DecodeProxyPassword(const std::string& stored) {
    const std::u16string units = platform::Utf8ToUtf16(stored);
    std::u16string password;
    // Walks from the end down to index 1, so unit 0 is dropped: "Xcba" gives "bcd"; a text of one
    // unit or none gives an empty password.
    for (size_t i = units.size(); i > 1; --i) {
        password += static_cast<char16_t>(units[i - 1] + 1);
    }
    return platform::Utf16ToUtf8(password);
}

}  // namespace tresk
