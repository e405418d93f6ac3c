// Whether the disks hold what a phase of the update run is about to write, judged before
// the phase's first action, so that a full disk stops the run before a file is replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tresk {

struct TRoomNeed {
    std::string folder;  // where the bytes go; it need not exist yet
    uint64_t bytes = 0;
};

// Adds up the needs per file system and raises an Exception naming the first folder whose
// file system has less free room than its share.
void RefuseWithoutRoom(const std::vector<TRoomNeed>& needs);

// The file system that would hold path (the nearest existing folder's); 0 when unknown.
uint64_t FileSystemOf(const std::string& path);

}  // namespace tresk
