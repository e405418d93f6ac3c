/*
 * Runs each routine on a new worker thread, first joining the previous one; exceptions from the
 * routine are swallowed.
 */
#include "core/update/SynchedThreads.h"

namespace tresk {

void TSimpleThread::Start(std::function<void()> routine) {
    Join();
    thread_ = std::thread([routine = std::move(routine)] {
        try {
            routine();
        } catch (...) {
        }
    });
}

void TSimpleThread::Join() {
    // The joinable check makes joining a never-started or already-joined slot do nothing.
    if (thread_.joinable()) thread_.join();
}

}  // namespace tresk
