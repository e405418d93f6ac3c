// The proxy that installations behind an HTTP proxy describe in ProxySetting.ini beside the
// program, for the service client and the download client.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Transfer.h"

namespace tresk {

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

// The proxy for a transfer of the service client or of a download: the server, with ":"
// and the port when one is given, and the credentials; no proxy at all when the settings
// name none (not active, or no server).
platform::TransferProxy TransferProxyOf(const TProxySettings& settings);

// The stored form is the password reversed, each UTF-16 unit one lower, behind one
// character that is not part of it.
std::string DecodeProxyPassword(const std::string& stored);

}  // namespace tresk
