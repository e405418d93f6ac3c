// Durability for many placed files at once: their copies are flushed together before any
// takes its name, and each folder that received names is flushed once, at the end.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tresk::platform {

// One flush of a file waits for a journal commit: a few hundred microseconds, more than
// the whole transfer of a small file. Started together, the writeback of many files shares
// its commits, and a folder flushed once covers every rename in it.
class BatchSync {
public:
    // Flushes the files' content, the writeback of all of them started before the first
    // wait. Remembers those that reached the disk; one that did not is simply not known.
    void FlushFiles(const std::vector<std::string>& paths);
    // Whether path was flushed by FlushFiles and has not been placed since.
    bool Flushed(const std::string& path) const { return flushed_.contains(path); }
    // A flushed copy took its name in folder: flush the folder later, once.
    void Placed(const std::string& path, const std::string& folder);
    // Flushes every folder named since the last call; failures are ignored, as they are
    // for a single move.
    void FlushFolders();
    bool FoldersPending() const { return !folders_.empty(); }

private:
    std::set<std::string> flushed_;
    std::set<std::string> folders_;
};

}  // namespace tresk::platform
