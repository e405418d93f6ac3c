/*
 * Tests for Win32EventLoop. Posted callbacks run only when ProcessMessages drains the queue, in
 * the order they were posted, and a callback posted from inside another runs after the ones
 * already queued. The timer keeps ticking until StopTimer, and a tick may stop it and start a new
 * one. Run returns on Quit, whether Quit was asked before Run, from a posted callback, or through
 * a thread-wide quit message. The timer tests poll with Sleep(1) and ProcessMessages for at most
 * 2000 rounds, so a timer that never fires fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/win32/Win32EventLoop.h"

namespace tresk::win32 {
namespace {

TEST(Win32EventLoop, PostedMessagesRunInOrderOnlyFromTheLoop) {
    Win32EventLoop loop;
    std::vector<std::string> ran;
    loop.PostMessage([&] {
        ran.push_back("a");
        // Posted from inside: after what was already queued.
        loop.PostMessage([&] { ran.push_back("c"); });
    });
    loop.PostMessage([&] { ran.push_back("b"); });
    // PostMessage only queues, so nothing has run before ProcessMessages.
    EXPECT_TRUE(ran.empty());
    loop.ProcessMessages();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Win32EventLoop, TheTimerTicksUntilStopped) {
    Win32EventLoop loop;
    int ticks = 0;
    EXPECT_FALSE(loop.TimerEnabled());
    loop.StartTimer(1, [&] { ++ticks; });
    EXPECT_TRUE(loop.TimerEnabled());
    // The loop stops as soon as three ticks are seen, or after 2000 one-millisecond rounds,
    // whichever comes first.
    for (int round = 0; round < 2000 && ticks < 3; ++round) {
        loop.Sleep(1);
        loop.ProcessMessages();
    }
    EXPECT_GE(ticks, 3);
    loop.StopTimer();
    EXPECT_FALSE(loop.TimerEnabled());
    const int stoppedAt = ticks;
    // Twenty more rounds give a timer that was still running the chance to tick, so an unchanged
    // count shows StopTimer took effect.
    for (int round = 0; round < 20; ++round) {
        loop.Sleep(1);
        loop.ProcessMessages();
    }
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(Win32EventLoop, ATickMayStopTheTimerAndStartAnother) {
    Win32EventLoop loop;
    std::vector<std::string> ticks;
    loop.StartTimer(1, [&] {
        ticks.push_back("first");
        // Stopping and restarting inside the tick must not lose the new callback: it has to fire
        // on a later tick.
        loop.StopTimer();
        loop.StartTimer(1, [&] {
            ticks.push_back("second");
            loop.StopTimer();
        });
    });
    for (int round = 0; round < 2000 && ticks.size() < 2; ++round) {
        loop.Sleep(1);
        loop.ProcessMessages();
    }
    EXPECT_EQ(ticks, (std::vector<std::string>{"first", "second"}));
    // The second callback stopped the timer itself, so no timer is left running.
    EXPECT_FALSE(loop.TimerEnabled());
}

TEST(Win32EventLoop, RunEndsOnQuitAsked) {
    Win32EventLoop loop;
    // Asked before the loop runs (a window closed while it was made): Run returns at once.
    loop.Quit();
    // Run returns at once here because of the earlier Quit; the test would hang otherwise.
    loop.Run();
    bool after = false;
    loop.PostMessage([&] { loop.Quit(); });
    loop.PostMessage([&] { after = true; });
    // The first posted callback asks Quit, and Run ends before it reaches the second, so after
    // stays false.
    loop.Run();
    EXPECT_FALSE(after);
    // A quit for the whole thread, met inside a wait, still ends the loop.
    ::PostQuitMessage(0);
    loop.ProcessMessages();
    // ProcessMessages meets the thread's quit message first, and Run must still return; reaching
    // SUCCEED is the check.
    loop.Run();
    SUCCEED();
}

}  // namespace
}  // namespace tresk::win32
