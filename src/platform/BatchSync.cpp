#include "platform/BatchSync.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace tresk::platform {

namespace {

// Open descriptors at a time: well below the usual limit of 1024.
constexpr size_t kFilesPerRound = 256;

// Flushes the files, the writeback of all of them started before the first wait: the
// first flush then commits the journal for all of them. Returns those that reached the disk.
std::vector<std::string> FlushTogether(const std::vector<std::string>& paths) {
    std::vector<std::string> flushed;
    for (size_t first = 0; first < paths.size(); first += kFilesPerRound) {
        const size_t end = std::min(paths.size(), first + kFilesPerRound);
        std::vector<std::pair<const std::string*, FileDescriptor>> open;
        open.reserve(end - first);
        for (size_t i = first; i < end; ++i) {
            // Open for writing where that is allowed: Windows flushes no file opened only to
            // read, and opening it again for the flush costs as much as the flush there.
            int opened = OpenFile(paths[i], kOpenRead | kOpenWrite | kOpenNoFollow);
            if (opened < 0) opened = OpenFile(paths[i], kOpenRead | kOpenNoFollow);
            FileDescriptor fd(opened);
            if (!fd.valid()) continue;
            // Only a start: the flush below waits, by then mostly for writes under way.
            StartWriteback(fd.get());
            open.emplace_back(&paths[i], std::move(fd));
        }
        for (auto& [path, fd] : open) {
            if (SyncFile(fd.get())) flushed.push_back(*path);
        }
    }
    return flushed;
}

}  // namespace

BatchSync::~BatchSync() {
    StopFlusher(true);
}

void BatchSync::FlushLater(std::string path) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(path));
    if (!flusher_.joinable()) flusher_ = std::thread([this] { FlushQueued(); });
    queued_.notify_one();
}

void BatchSync::FlushQueued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        // Whatever arrived while the last round was flushed goes in one round: a journal
        // commit per round, not per file, so the downloads are seldom held up by one.
        const std::vector<std::string> round(queue_.begin(), queue_.end());
        queue_.clear();
        lock.unlock();
        const std::vector<std::string> flushed = FlushTogether(round);
        lock.lock();
        flushed_.insert(flushed.begin(), flushed.end());
    }
}

// The flusher ends once its queue is empty, or at once when what is queued is dropped.
void BatchSync::StopFlusher(bool dropQueued) {
    {
        std::lock_guard lock(mutex_);
        if (dropQueued) queue_.clear();
        stopping_ = true;
    }
    queued_.notify_one();
    if (flusher_.joinable()) flusher_.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void BatchSync::FlushFiles(const std::vector<std::string>& paths) {
    StopFlusher(false);
    std::vector<std::string> left;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& path : paths) {
            if (!flushed_.contains(path)) left.push_back(path);
        }
    }
    const std::vector<std::string> flushed = FlushTogether(left);
    std::lock_guard lock(mutex_);
    flushed_.insert(flushed.begin(), flushed.end());
}

bool BatchSync::Flushed(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return flushed_.contains(path);
}

void BatchSync::Placed(const std::string& path, const std::string& folder) {
    std::lock_guard lock(mutex_);
    flushed_.erase(path);
    folders_.insert(folder);
}

void BatchSync::FlushFolders() {
    std::set<std::string> folders;
    {
        std::lock_guard lock(mutex_);
        folders.swap(folders_);
    }
    for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace tresk::platform
