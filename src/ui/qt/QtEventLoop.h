// The session's event loop on Qt: posted messages and the one-second timer run from the
// application's loop; waits handle its pending events.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "core/update/EventLoop.h"

namespace tresk::qt {

class QtEventLoop : public IEventLoop {
public:
    QtEventLoop();

    void PostMessage(std::function<void()> message) override;
    void StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer() override;
    bool TimerEnabled() const override { return timer_.isActive(); }
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;

private:
    QObject context_;
    QTimer timer_;
    std::function<void()> tick_;
};

}  // namespace tresk::qt
