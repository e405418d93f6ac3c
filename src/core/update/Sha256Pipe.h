// Hashes the bytes of a large download on a thread of its own, so that receiving and
// hashing share two cores; a few MiB at most wait in between.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/trust/Signature.h"

namespace tresk {

class TSha256Pipe {
public:
    // The thread feeds into; nobody else touches it until Finish returns.
    explicit TSha256Pipe(TSha256& into);
    // Whatever is still queued is dropped: the transfer ended without a digest to take.
    ~TSha256Pipe();
    TSha256Pipe(const TSha256Pipe&) = delete;
    TSha256Pipe& operator=(const TSha256Pipe&) = delete;

    // Queues a copy of bytes (gathered into larger pieces); waits while the queue is full.
    void Update(std::string_view bytes);
    // Returns once every byte given is in the digest.
    void Finish();

private:
    void Hash();
    void Queue();

    TSha256& into_;
    std::string gathered_;  // the caller's side only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool finishing_ = false;
    bool dropping_ = false;
    std::thread thread_;
};

}  // namespace tresk
