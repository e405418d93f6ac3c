#include "DiskSpace.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "StoreError.h"

namespace tresk::store {

uint64_t FreeBytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        throw EStoreError("Cannot ask the room left at \"" + folder +
                          "\": " + std::strerror(errno));
    }
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace tresk::store
