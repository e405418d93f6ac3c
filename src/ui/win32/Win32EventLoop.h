// The session's event loop on Windows: posted messages and the one-second timer arrive
// through the thread's message queue, so waits that pump it also deliver clicks and paints.
#pragma once

#include <deque>
#include <functional>

#include "core/update/EventLoop.h"
#include "ui/win32/WinApi.h"

namespace tresk::win32 {

class Win32EventLoop : public IEventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    void PostMessage(std::function<void()> message) override;
    void StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer() override;
    bool TimerEnabled() const override { return timerEnabled_; }
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;

    // Delivers messages until Quit; a quit asked before Run ends it at once.
    void Run();
    void Quit();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Dispatch(MSG& message);
    void RunPosted();

    HWND window_ = nullptr;  // message-only: it receives posts and ticks, never shows
    std::deque<std::function<void()>> posted_;
    std::function<void()> tick_;
    bool timerEnabled_ = false;
    bool quit_ = false;
};

}  // namespace tresk::win32
