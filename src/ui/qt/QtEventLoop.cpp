/*
 * Runs the session's loop on Qt: posted messages queue onto a private context object so the
 * application's loop runs them, the timer calls the last tick given, and waits handle or block on
 * events.
 */
#include "ui/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QThread>

namespace tresk::qt {

QtEventLoop::QtEventLoop() {
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] {
        // A copy, so a tick that restarts the timer with a new callback does not destroy the
        // function while it runs.
        auto tick = tick_;
        if (tick) tick();
    });
}

void QtEventLoop::PostMessage(std::function<void()> message) {
    QMetaObject::invokeMethod(&context_, std::move(message), Qt::QueuedConnection);
}

void QtEventLoop::StartTimer(int intervalMs, std::function<void()> tick) {
    tick_ = std::move(tick);
    timer_.start(intervalMs);
}

void QtEventLoop::StopTimer() {
    timer_.stop();
}

void QtEventLoop::ProcessMessages() {
    QCoreApplication::processEvents();
}

void QtEventLoop::Sleep(int milliseconds) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

}  // namespace tresk::qt
