// The parts of moving files that differ by system: a rename that never replaces, and the
// file-creation mask.
#include "platform/FileMove.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace tresk::platform {

// Without MOVEFILE_REPLACE_EXISTING the move fails when target exists, in one step; written
// through, so the new name is on the disk when it returns. Across volumes it fails with
// EXDEV, and the caller copies.
bool RenameNoReplace(const std::string& source, const std::string& target) {
    if (::MoveFileExW(win::Widen(source).c_str(), win::Widen(target).c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    win::SetErrnoFromLastError();
    return false;
}

// Windows has no creation mask; files are made as a usual mask of 022 would make them.
mode_t CurrentUmask() {
    return 022;
}

}  // namespace tresk::platform
