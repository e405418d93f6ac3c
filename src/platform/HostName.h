// This machine's network name: how the people who run the update service tell one
// workstation from another.
#pragma once

#include <string>

namespace tresk::platform {

// Empty when the system does not say.
std::string HostName();

}  // namespace tresk::platform
