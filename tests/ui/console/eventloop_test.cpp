/*
 * Checks the console event loop's queue, timer and interrupt handling, and the console view's
 * header and close callback. The loop is built with an interrupt descriptor and handler, -1 and
 * nullptr when unused, is fed posted messages and a timer, and runs until a callback calls Quit.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/Interrupt.h"
#include "ui/console/ConsoleEventLoop.h"
#include "ui/console/ConsoleView.h"

namespace tresk::console {
namespace {

TEST(ConsoleEventLoop, PostedMessagesRunInOrderAndTheTimerTicks) {
    std::vector<std::string> seen;
    ConsoleEventLoop loop(-1, nullptr);
    loop.PostMessage([&] {
        seen.push_back("first");
        // Posted while the loop runs, so it runs after the message already queued.
        loop.PostMessage([&] { seen.push_back("third"); });
    });
    loop.PostMessage([&] { seen.push_back("second"); });
    int ticks = 0;
    // Ticks come only after the queue is empty; the second tick stops the timer and ends Run.
    loop.StartTimer(5, [&] {
        seen.push_back("tick");
        if (++ticks == 2) {
            loop.StopTimer();
            loop.Quit();
        }
    });
    EXPECT_TRUE(loop.TimerEnabled());
    loop.Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third", "tick", "tick"}));
    EXPECT_FALSE(loop.TimerEnabled());
}

TEST(ConsoleEventLoop, ASignalInterruptsTheLoop) {
    const int fd = platform::InstallInterruptPipe();
    ASSERT_GE(fd, 0);
    bool interrupted = false;
    ConsoleEventLoop loop(fd, [&] {
        interrupted = true;
        loop.Quit();
    });
    // The signal is raised from inside Run, so the interrupt pipe wakes the loop and its handler
    // quits it.
    loop.PostMessage([] { raise(SIGTERM); });
    loop.Run();
    EXPECT_TRUE(interrupted);
}

// The window shows before the session fills the header: the header waits for the first
// line, and then shows what the session set.
TEST(ConsoleView, ShowsTheHeaderOnceWithTheSessionsValuesAndClosesThroughItsOwner) {
    // Zero-filled so the text stays terminated; the fclose below flushes the stream into it.
    char buffer[256] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer, "w");
    int closed = 0;
    {
        ConsoleView view(out, [&] { ++closed; });
        view.SetTitle(" Omnar - Online Updates ");
        view.ShowWindow();
        view.SetTitle("Omnar - Online Updates");
        view.SetOSName("Debian");
        view.SetCustomerCode("ABC-1");
        // The header is written once, at the first activity line, with the values set last: the
        // second title, then the OS name and customer code joined by two spaces.
        view.ShowWindow();
        view.ActivityAdded("10:00  een");
        view.ActivityAdded("10:00  twee");
        // CloseWindow calls the owner callback once; destroying the view does not call it again.
        view.CloseWindow();
    }
    std::fclose(out);
    EXPECT_STREQ(buffer, "Omnar - Online Updates\nDebian  ABC-1\n10:00  een\n10:00  twee\n");
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tresk::console
