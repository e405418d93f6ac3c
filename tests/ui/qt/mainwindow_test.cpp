/*
 * Tests QtMainWindow by building real widgets and reading back their sizes, texts, fonts, colours
 * and visibility. Each test calls TestApp() before building any widget. The session-facing setters
 * (captions, progress, busy cursor, waiting window, activity lines) are checked by what they leave
 * in the named child widgets. User input is simulated by sending mouse events straight to widgets
 * or calling click() on buttons. Handlers are plain lambdas passed to the Set…Clicked and
 * Set…Query methods, so each test observes callbacks through counters or recorded call lists.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <climits>

#include "QtTestApp.h"
#include "ui/qt/ActivityListView.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/UpdateWaitWindow.h"

namespace tresk::qt {
namespace {

using test::TestApp;

// Sends a press and then a double-click to the widget at local point (2, 2), with the global
// position derived through mapToGlobal. sendEvent delivers each event synchronously, so the
// handlers have run when this returns.
void DoubleClick(QWidget* widget) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &twice);
}

TEST(MainWindow, FrameHasTheComponentsOfTheLayout) {
    TestApp();
    QtMainWindow window;
    window.SetCaption("Tresk");
    window.SetTitle(" Omnar - Online Updates ");
    window.ShowWindow();
    // The window is a fixed 560 by 388, and the geometry checks below are derived from those two
    // numbers.
    EXPECT_EQ(window.size(), QSize(560, 388));
    EXPECT_EQ(window.windowTitle(), "Tresk");
    EXPECT_EQ(window.lbl_Title->text(), " Omnar - Online Updates ");
    EXPECT_EQ(window.pbProgress->height(), 18);
    EXPECT_FALSE(window.pbProgress->isTextVisible());
    EXPECT_FALSE(window.pbPerFile->isTextVisible());
    EXPECT_FALSE(window.pbPerFile->isVisible());
    EXPECT_FALSE(window.btnSendMail->isVisible());
    EXPECT_EQ(window.btnSendMail->text(), "Versturen");
    EXPECT_EQ(window.btnSendMail->toolTip(),
              "De bovenstaande meldingen doorsturen naar de helpdesk");
    EXPECT_EQ(window.btn_Close->text(), "Sluiten");
    EXPECT_TRUE(window.btn_Close->isVisible());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));

    const auto* header = window.findChild<QWidget*>("Panel1");
    const auto* footer = window.findChild<QWidget*>("Panel2");
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 560, 45));
    // The footer is 80 high and sits at the bottom edge, so its top is 388 - 80 = 308.
    EXPECT_EQ(footer->geometry(), QRect(0, 388 - 80, 560, 80));
    // The list fills the gap between header and footer: it starts at y 45 and is 388 - 45 - 80 =
    // 263 high.
    EXPECT_EQ(window.lb_Activity->geometry(), QRect(0, 45, 560, 388 - 45 - 80));

    struct Font {
        QLabel* label;
        int pixelSize;
        bool bold;
        QColor colour;
    };
    for (const Font& f : {Font{window.lbl_Title, 15, true, Qt::white},
                          Font{window.lblOS, 11, false, QColor(192, 192, 192)},
                          Font{window.lbl_CustomerCode, 11, false, QColor(192, 192, 192)}}) {
        // Names the failing label by objectName, since the three labels share one loop.
        SCOPED_TRACE(f.label->objectName().toStdString());
        EXPECT_EQ(f.label->font().family(), "Verdana");
        EXPECT_EQ(f.label->font().pixelSize(), f.pixelSize);
        EXPECT_EQ(f.label->font().bold(), f.bold);
        EXPECT_EQ(f.label->palette().color(QPalette::WindowText), f.colour);
    }
    // alignment() combines horizontal and vertical flags, so only the horizontal bit is masked out
    // and tested.
    EXPECT_TRUE(window.lbl_CustomerCode->alignment() & Qt::AlignRight);
    EXPECT_TRUE(window.lbl_Title->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(window.lblETA->alignment() & Qt::AlignRight);
}

TEST(MainWindow, SluitenAsksTheSessionAndClosesOnlyWhenAllowed) {
    TestApp();
    // A fresh window per case: first the close query refuses, then it allows.
    for (bool allowed : {false, true}) {
        QtMainWindow window;
        int closed = 0;
        window.SetCloseQuery([&] { return allowed; });
        // The click handler only asks the window to close. The close query decides whether it
        // does, and the closed callback counts how often it did.
        window.SetCloseClicked([&] { window.CloseWindow(); });
        window.SetClosed([&] { ++closed; });
        window.ShowWindow();
        window.btn_Close->click();
        // Refused: no closed call and the window stays up. Allowed: exactly one call and the
        // window is hidden.
        EXPECT_EQ(closed, allowed ? 1 : 0);
        EXPECT_EQ(window.isVisible(), !allowed);
    }
}

TEST(MainWindow, HeaderDoubleClicksAndVersturenReachTheirHandlers) {
    TestApp();
    QtMainWindow window;
    std::vector<std::string> calls;
    window.SetTitleDoubleClicked([&] { calls.push_back("title"); });
    window.SetHeaderDoubleClicked([&] { calls.push_back("header"); });
    window.SetSendMailClicked([&] { calls.push_back("send"); });
    window.ShowWindow();
    // The send button starts hidden (see the layout test), so it is made visible before it is
    // clicked.
    window.SetSendMailVisible(true);
    DoubleClick(window.lbl_Title);
    DoubleClick(window.lblOS);
    DoubleClick(window.lbl_CustomerCode);
    window.btnSendMail->click();
    // A single click on a label and a double click elsewhere are nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.lblOS, &press);
    DoubleClick(window.lblETA);
    // Vector equality checks both count and order. The title label maps to "title", the OS and
    // customer-code labels each map to "header", and the single press and the ETA double-click add
    // nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"title", "header", "header", "send"}));
}

TEST(MainWindow, TheViewShowsWhatTheSessionSets) {
    TestApp();
    QtMainWindow window;
    window.SetCaption("Tresk 2012 v1.0.0");
    window.SetTitle("Omnar - Online Updates");
    window.SetOSName("Debian GNU/Linux 12 (bookworm) (VM)");
    window.SetCustomerCode("VLD-1");
    // The false argument disables the button, which is checked against btn_Close below.
    window.SetCloseButton("Sluiten (3s)", false);
    window.SetProgressText("Bestand 1/4 \"a.dll\", Gedownload: 1,0 KB/4,0 KB");
    window.SetETAText("Resterende tijd: 0:00:03");
    window.SetPerFileVisible(true);
    window.ShowWindow();
    EXPECT_EQ(window.windowTitle(), "Tresk 2012 v1.0.0");
    EXPECT_EQ(window.lbl_Title->text(), "Omnar - Online Updates");
    EXPECT_EQ(window.lblOS->text(), "Debian GNU/Linux 12 (bookworm) (VM)");
    EXPECT_EQ(window.lbl_CustomerCode->text(), "VLD-1");
    EXPECT_EQ(window.btn_Close->text(), "Sluiten (3s)");
    EXPECT_FALSE(window.btn_Close->isEnabled());
    EXPECT_EQ(window.lblProgress->text(), "Bestand 1/4 \"a.dll\", Gedownload: 1,0 KB/4,0 KB");
    EXPECT_EQ(window.lblETA->text(), "Resterende tijd: 0:00:03");
    EXPECT_TRUE(window.pbPerFile->isVisible());
    EXPECT_TRUE(window.WindowVisible());
    window.HideWindow();
    EXPECT_FALSE(window.WindowVisible());
}

TEST(MainWindow, ProgressBarsTakeAnyByteCount) {
    TestApp();
    struct Case {
        int64_t position, maximum;
        double fraction;
    };
    // big is 5 * 2^32 = 21474836480, far beyond the int range of a QProgressBar, so SetProgressBar
    // has to scale counts down.
    const int64_t big = int64_t{5} << 32;
    // Edge cases: 0 of 0 must still give a positive maximum and read as 0; 15 of 10 reads as full;
    // -1 reads as empty; INT64_MAX / 2 of INT64_MAX must not overflow and reads as half.
    for (const Case& c :
         {Case{0, 0, 0.0}, Case{5, 10, 0.5}, Case{15, 10, 1.0}, Case{-1, 10, 0.0},
          Case{big / 4, big, 0.25}, Case{big, big, 1.0}, Case{INT64_MAX / 2, INT64_MAX, 0.5}}) {
        SCOPED_TRACE(c.position);
        QProgressBar bar;
        SetProgressBar(bar, c.position, c.maximum);
        EXPECT_EQ(bar.minimum(), 0);
        ASSERT_GT(bar.maximum(), 0);
        // Only the ratio is compared, because the scale SetProgressBar picks is not fixed by the
        // test.
        EXPECT_NEAR(static_cast<double>(bar.value()) / bar.maximum(), c.fraction, 1e-6);
    }
    QtMainWindow window;
    window.SetProgress(3, 4);
    window.SetPerFileProgress(1, 4);
    // Cross-multiplying checks value / maximum == 3/4 without integer division. The per-file bar
    // checks 1/4 the same way.
    EXPECT_EQ(window.pbProgress->value() * 4, window.pbProgress->maximum() * 3);
    EXPECT_EQ(window.pbPerFile->value() * 4, window.pbPerFile->maximum());
}

TEST(MainWindow, BusyCursorIsTheHourglassUntilRestored) {
    TestApp();
    {
        QtMainWindow window;
        window.SetBusyCursor(true);
        // Two busy calls followed by one restore must leave no override cursor. Busy is therefore
        // not stacked per call.
        window.SetBusyCursor(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window.SetBusyCursor(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Busy again right before the window is destroyed at the end of the block.
        window.SetBusyCursor(true);
    }
    // A window that goes while busy leaves no hourglass behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainWindow, TheWaitingWindowComesAndGoesWithTheSession) {
    TestApp();
    QtMainWindow window;
    // No waiting window exists before it is first asked for.
    EXPECT_EQ(window.WaitingWindow(), nullptr);
    window.SetWaitingWindowVisible(true);
    TfrmUpdate* waiting = window.WaitingWindow();
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    // A second request while it is shown keeps the same instance rather than creating another.
    window.SetWaitingWindowVisible(true);
    EXPECT_EQ(window.WaitingWindow(), waiting);
    window.SetWaitingWindowVisible(false);
    EXPECT_EQ(window.WaitingWindow(), nullptr);
}

TEST(MainWindow, TheListFollowsTheSessionAndShowsTheNewestLine) {
    TestApp();
    QtMainWindow window;
    window.ShowWindow();
    ActivityListView& list = *window.lb_Activity;
    // 200 lines are added, far more than the list shows. The append then adds "." to the last
    // line, so row 199 must read "10:00  regel 199.".
    for (int i = 0; i < 200; ++i) window.ActivityAdded("10:00  regel " + std::to_string(i));
    window.ActivityAppended(".", "10:00  regel 199.");
    // Lets pending events run before row geometry is read.
    QApplication::processEvents();
    ASSERT_EQ(list.Count(), 200);
    EXPECT_EQ(list.Line(199), "10:00  regel 199.");
    // The newest row must lie inside the viewport and the first row outside it, which means the
    // list has scrolled to the bottom.
    const QRect newest = list.visualRect(list.model()->index(199, 0));
    EXPECT_TRUE(list.viewport()->rect().contains(newest)) << newest.y();
    EXPECT_EQ(newest.height(), 13);
    EXPECT_FALSE(list.visualRect(list.model()->index(0, 0)).intersects(list.viewport()->rect()));

    // Clicking a row selects nothing and gives no focus.
    QMouseEvent press(QEvent::MouseButtonPress, newest.center(), newest.center(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the newest row's centre, sent to the viewport where the view takes mouse input.
    QApplication::sendEvent(list.viewport(), &press);
    EXPECT_FALSE(list.selectionModel()->hasSelection());
    EXPECT_FALSE(list.hasFocus());

    // Clearing empties the list, leaving a count of 0.
    window.ActivityCleared();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace tresk::qt
