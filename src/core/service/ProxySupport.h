// The proxy that installations behind an HTTP proxy describe in ProxySetting.ini beside the
// program, for the service client and the download client.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

class TSoapClient;

struct TProxySettings {
    bool Active = false;
    int32_t Port = -1;  // negative: no port given
    std::string Server;
    std::string UserName;
    std::string Password;  // decoded
};

std::string ProxySettingsFileName();

// Read anew at every call; a missing file means no proxy.
TProxySettings ReadProxySettings();

// Puts the proxy on the client's transport: empty texts when the proxy is not active.
void ApplyProxySettings(TSoapClient& client);

// The stored form is the password reversed, each UTF-16 unit one lower, behind one
// character that is not part of it.
std::string DecodeProxyPassword(const std::string& stored);

}  // namespace tresk
