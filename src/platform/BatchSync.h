// Durability for many placed files at once: their copies are flushed before any takes its
// name (in the background while the run fetches the next ones, or together), and each
// folder that received names is flushed once, at the end.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tresk::platform {

// One flush of a file waits for a journal commit: a few hundred microseconds, more than
// the whole transfer of a small file. Flushed by a thread of its own while the next file
// arrives, or with the writeback of all of them started before the first wait, the copies
// cost the run little; a folder flushed once covers every rename in it.
class BatchSync {
public:
    BatchSync() = default;
    // Waits for the flush under way; files still queued are left: nothing placed them.
    ~BatchSync();
    BatchSync(const BatchSync&) = delete;
    BatchSync& operator=(const BatchSync&) = delete;

    // Flushes the file by a thread of its own; the caller goes on at once.
    void FlushLater(std::string path);
    // Waits for the files queued by FlushLater, then flushes those of paths not flushed
    // yet, the writeback of all of them started before the first wait. Remembers the files
    // that reached the disk; one that did not is simply not known.
    void FlushFiles(const std::vector<std::string>& paths);
    // Whether path was flushed and has not been placed since.
    bool Flushed(const std::string& path) const;
    // A flushed copy took its name in folder: flush the folder later, once.
    void Placed(const std::string& path, const std::string& folder);
    // Flushes every folder named since the last call; failures are ignored, as they are
    // for a single move.
    void FlushFolders();

private:
    void FlushQueued();
    void StopFlusher(bool dropQueued);

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::string> queue_;
    bool stopping_ = false;
    std::thread flusher_;
    std::set<std::string> flushed_;
    std::set<std::string> folders_;
};

}  // namespace tresk::platform
