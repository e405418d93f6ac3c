/*
 * No type library is registered with the system here: RegisterTypeLibraryWithSystem returns
 * nullopt for any input.
 */
#include "platform/SystemTypeLibraries.h"

namespace tresk::platform {

std::optional<int32_t> RegisterTypeLibraryWithSystem(const std::string& /*path*/,
                                                     const std::string& /*helpDir*/,
                                                     bool /*unregister*/) {
    return std::nullopt;
}

}  // namespace tresk::platform
