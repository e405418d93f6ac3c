// The session values of the main window that the session's units share: the operation
// state of the running call or download, the counters, the lists and the folder lockers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/locks/u_FolderVersionLocker.h"
#include "core/update/ActivityList.h"
#include "core/update/EventLoop.h"
#include "core/update/MainView.h"
#include "platform/BatchSync.h"

namespace tresk {

enum TOperationState : uint8_t { osRunning = 0, osSucceeded = 1, osFailed = 2 };

class TSessionState {
public:
    TSessionState(IMainView& view, IEventLoop& loop)
        : view(view), loop(loop), activity(view, [&loop] { loop.ProcessMessages(); }) {}

    IMainView& view;
    IEventLoop& loop;
    TActivityList activity;

    // A worker writes the last message first and the state last (release), so the waiting
    // thread that sees a final state (acquire) also sees the complete message.
    void Finish(TOperationState state, const std::string& message = {}) {
        lastMessage_ = message;
        operationState_.store(state, std::memory_order_release);
    }
    void SetOperationState(TOperationState state) {
        operationState_.store(state, std::memory_order_release);
    }
    TOperationState OperationState() const {
        return static_cast<TOperationState>(operationState_.load(std::memory_order_acquire));
    }
    // Read only while no worker runs, or after a final state was seen.
    const std::string& LastMessage() const { return lastMessage_; }
    void SetLastMessage(const std::string& message) { lastMessage_ = message; }

    std::atomic<bool> abortRequested{false};
    int errorCount = 0;
    std::atomic<int64_t> fileBytes{0};
    std::atomic<int64_t> totalBytes{0};
    std::vector<std::string> postExecList;
    std::vector<std::string> tempFiles;
    // The downloaded copies flushed before the processing phase, and the folders their
    // names went to since, flushed once each when the phase ends.
    platform::BatchSync placementSync;

    std::unique_ptr<TFolderVersionLocker> appLocker;
    std::unique_ptr<TFolderVersionLocker> dbLocker;
    std::unique_ptr<TFolderVersionLocker> dataLocker;

private:
    std::atomic<uint8_t> operationState_{osRunning};
    std::string lastMessage_;
};

}  // namespace tresk
