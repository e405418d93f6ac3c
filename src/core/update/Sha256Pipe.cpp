#include "core/update/Sha256Pipe.h"

namespace tresk {

namespace {

// Enough to keep the hashing thread busy between two pieces, small beside the 32 MiB a
// download may take above an idle run.
constexpr size_t kMostQueuedBytes = size_t{4} << 20;
constexpr size_t kPieceBytes = size_t{1} << 20;

}  // namespace

TSha256Pipe::TSha256Pipe(TSha256& into) : into_(into), thread_([this] { Hash(); }) {}

TSha256Pipe::~TSha256Pipe() {
    {
        std::lock_guard lock(mutex_);
        dropping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TSha256Pipe::Update(std::string_view bytes) {
    // libcurl hands over 16 KiB at a time: gathered into larger pieces, the two threads
    // meet far less often.
    if (gathered_.empty()) gathered_.reserve(kPieceBytes);
    gathered_.append(bytes);
    if (gathered_.size() >= kPieceBytes) Queue();
}

void TSha256Pipe::Queue() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queuedBytes_ < kMostQueuedBytes; });
    queuedBytes_ += gathered_.size();
    queue_.push_back(std::move(gathered_));
    gathered_.clear();
    changed_.notify_all();
}

void TSha256Pipe::Finish() {
    if (!gathered_.empty()) Queue();
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TSha256Pipe::Hash() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return dropping_ || finishing_ || !queue_.empty(); });
        if (dropping_ || queue_.empty()) return;
        std::string piece = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        into_.Update(piece.data(), piece.size());
        lock.lock();
        queuedBytes_ -= piece.size();
        changed_.notify_all();
    }
}

}  // namespace tresk
