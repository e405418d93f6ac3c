// The room left on the file system a folder lies on, for what may only be written while
// enough is left for the rest (releases are published into the same store).
#pragma once

#include <cstdint>
#include <string>

namespace tresk::store {

// The bytes an unprivileged writer may still use there. Raises EStoreError when the file
// system cannot be asked.
uint64_t FreeBytes(const std::string& folder);

}  // namespace tresk::store
