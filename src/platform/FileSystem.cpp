/*
 * Matching device, file number and modification time make one unchanged file; a missing first
 * never does.
 */
#include "platform/FileSystem.h"

namespace tresk::platform {

bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.type != FileType::Missing && a.device == b.device && a.fileNumber == b.fileNumber &&
           a.modifiedNs == b.modifiedNs;
}

}  // namespace tresk::platform
