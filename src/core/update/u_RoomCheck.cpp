/*
 * Checks free disk space before a phase writes anything. Each need's folder is resolved to its
 * nearest existing ancestor, the bytes are summed per device number, and each device's total is
 * compared with the free bytes of the first folder seen on it. FileSystemOf uses the same lookup
 * to report the device for one path.
 */
#include "core/update/u_RoomCheck.h"

#include <map>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

// The nearest folder of path that exists.
std::string ExistingFolder(std::string path) {
    platform::FileInfo info;
    while (!path.empty() && !platform::StatBrief(path, info)) {
        // The search starts before a trailing "/", so "/a/b/" steps to "/a/" and then to "/"; a
        // relative name with no "/" ends empty.
        const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return path;
}

}  // namespace

uint64_t FileSystemOf(const std::string& path) {
    const std::string folder = ExistingFolder(ToNativePath(path));
    platform::FileInfo info;
    // 0 stands for unknown, both when no ancestor exists and when the stat fails.
    if (folder.empty() || !platform::StatPath(folder, info)) return 0;
    return info.device;
}

void RefuseWithoutRoom(const std::vector<TRoomNeed>& needs) {
    struct Share {
        std::string folder;
        uint64_t bytes = 0;
    };
    std::map<uint64_t, Share> shares;
    // Most needs name one of a few folders; each is looked up once. Null: not there.
    std::map<std::string, Share*> shareOf;
    for (const TRoomNeed& need : needs) {
        // Zero-byte needs are skipped and never trigger a folder lookup.
        if (need.bytes == 0) continue;
        auto [known, fresh] = shareOf.try_emplace(need.folder, nullptr);
        if (fresh) {
            const std::string folder = ExistingFolder(ToNativePath(need.folder));
            platform::FileInfo info;
            // A folder that cannot be resolved keeps its null entry, so its later needs are
            // skipped without another lookup.
            if (folder.empty() || !platform::StatPath(folder, info)) continue;
            known->second = &shares[info.device];
            if (known->second->folder.empty()) known->second->folder = folder;
        }
        if (known->second) known->second->bytes += need.bytes;
    }
    for (const auto& [device, share] : shares) {
        const std::optional<uint64_t> available = platform::FreeBytes(share.folder);
        // When the free space is unknown, the device does not refuse the run.
        if (!available) continue;
        const uint64_t free = *available;
        // Needs of 600 and 500 bytes on one device with 1000 free are refused, because their
        // 1100-byte total exceeds it even though each need fits alone.
        if (share.bytes > free) {
            throw Exception(Format("Onvoldoende schijfruimte in %s: %s nodig, %s vrij",
                                   share.folder,
                                   TUtility::FormatSize(static_cast<int64_t>(share.bytes)),
                                   TUtility::FormatSize(static_cast<int64_t>(free))));
        }
    }
}

}  // namespace tresk
