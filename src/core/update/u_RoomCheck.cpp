#include "core/update/u_RoomCheck.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <map>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

// The nearest folder of path that exists.
std::string ExistingFolder(std::string path) {
    struct stat info {};
    while (!path.empty() && ::stat(path.c_str(), &info) != 0) {
        const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return path;
}

}  // namespace

uint64_t FileSystemOf(const std::string& path) {
    const std::string folder = ExistingFolder(ToNativePath(path));
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_dev);
}

void RefuseWithoutRoom(const std::vector<TRoomNeed>& needs) {
    struct Share {
        std::string folder;
        uint64_t bytes = 0;
    };
    std::map<uint64_t, Share> shares;
    for (const TRoomNeed& need : needs) {
        if (need.bytes == 0) continue;
        const std::string folder = ExistingFolder(ToNativePath(need.folder));
        struct stat info {};
        if (folder.empty() || ::stat(folder.c_str(), &info) != 0) continue;
        Share& share = shares[static_cast<uint64_t>(info.st_dev)];
        if (share.folder.empty()) share.folder = folder;
        share.bytes += need.bytes;
    }
    for (const auto& [device, share] : shares) {
        struct statvfs info {};
        if (::statvfs(share.folder.c_str(), &info) != 0) continue;
        const uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
        if (share.bytes > free) {
            throw Exception(Format("Onvoldoende schijfruimte in %s: %s nodig, %s vrij",
                                   share.folder,
                                   TUtility::FormatSize(static_cast<int64_t>(share.bytes)),
                                   TUtility::FormatSize(static_cast<int64_t>(free))));
        }
    }
}

}  // namespace tresk
