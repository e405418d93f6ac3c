// TSimpleThread: runs one routine on a worker thread while the user-interface thread polls
// the state the routine leaves behind. Its owner joins it, so no worker outlives that state.
#pragma once

#include <functional>
#include <thread>

namespace tresk {

class TSimpleThread {
public:
    TSimpleThread() = default;
    ~TSimpleThread() { Join(); }
    TSimpleThread(const TSimpleThread&) = delete;
    TSimpleThread& operator=(const TSimpleThread&) = delete;

    // Joins the previous routine first (one worker at a time). An exception that escapes
    // the routine ends the thread silently; the routine reports through its state.
    void Start(std::function<void()> routine);
    void Join();

private:
    std::thread thread_;
};

// Runs the routine on the slot's thread.
inline void StartSimpleThread(TSimpleThread& slot, std::function<void()> routine) {
    slot.Start(std::move(routine));
}

}  // namespace tresk
