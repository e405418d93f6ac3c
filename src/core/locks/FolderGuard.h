// A short-lived guard file that makes the read-check-write of a folder's lock file one step
// between processes, also across workstations that share the folder.
#pragma once

#include <chrono>
#include <string>

namespace tresk {

class TFolderGuard {
public:
    // A guard older than this was left by a process that stopped while holding it.
    static constexpr std::chrono::seconds kStaleAge{60};

    // Waits until the guard file can be created exclusively; a stale guard is removed.
    // Raises EInOutError when the guard cannot be created for another reason (no rights).
    explicit TFolderGuard(std::string path, std::chrono::seconds staleAge = kStaleAge);
    ~TFolderGuard();
    TFolderGuard(const TFolderGuard&) = delete;
    TFolderGuard& operator=(const TFolderGuard&) = delete;

private:
    std::string path_;
};

}  // namespace tresk
