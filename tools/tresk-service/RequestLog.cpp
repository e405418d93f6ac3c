/*
 * Gathers request lines under one mutex and writes them to the descriptor in a single write once
 * 64 KiB or more have gathered, or on Flush; each write empties the buffer.
 */
#include "RequestLog.h"

#include "platform/FileDescriptor.h"

namespace tresk::service {

void TRequestLog::Add(std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    gathered_.append(line);
    if (gathered_.size() < kBlock) return;
    platform::WriteAll(fd_, gathered_);
    gathered_.clear();
}

void TRequestLog::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gathered_.empty()) return;
    platform::WriteAll(fd_, gathered_);
    gathered_.clear();
}

}  // namespace tresk::service
