#include "DiskSpace.h"

#include <cerrno>
#include <cstring>

#include "StoreError.h"
#include "platform/FileSystem.h"

namespace tresk::store {

uint64_t FreeBytes(const std::string& folder) {
    const std::optional<uint64_t> free = platform::FreeBytes(folder);
    if (!free) {
        throw EStoreError("Cannot ask the room left at \"" + folder +
                          "\": " + std::strerror(errno));
    }
    return *free;
}

}  // namespace tresk::store
