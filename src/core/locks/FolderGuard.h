// A short-lived guard file that makes the read-check-write of a folder's lock file one step
// between processes, also across workstations that share the folder.
#pragma once

#include <chrono>
#include <string>

#include "platform/FileSystem.h"

namespace tresk {

class TFolderGuard {
public:
    // A guard seen unchanged this long was left by a process that stopped while holding it.
    static constexpr std::chrono::milliseconds kStaleAge{60000};

    // Waits until the guard file can be created exclusively; a stale guard is removed, and
    // so at once is one whose holder was a process of this machine that no longer exists.
    // Raises EInOutError when the guard cannot be created for another reason (no rights)
    // or a stale guard cannot be removed.
    explicit TFolderGuard(std::string path, std::chrono::milliseconds staleAge = kStaleAge);
    // Removes the guard, unless another process has taken its place meanwhile.
    ~TFolderGuard();
    TFolderGuard(const TFolderGuard&) = delete;
    TFolderGuard& operator=(const TFolderGuard&) = delete;

private:
    std::string path_;
    platform::FileInfo created_;  // identifies our guard: file numbers alone are reused
};

}  // namespace tresk
