// Type libraries registered through the system's own type-library functions where it has
// them (Windows: oleaut32); where it has none the caller keeps its own registration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tresk::platform {

// Registers the type library file with the system (or removes the registration of the
// library that file holds), with helpDir as its help folder (empty: none). Nothing when the
// system has no registration of type libraries (Linux); otherwise the COM result, 0 when done.
std::optional<int32_t> RegisterTypeLibraryWithSystem(const std::string& path,
                                                     const std::string& helpDir, bool unregister);

}  // namespace tresk::platform
