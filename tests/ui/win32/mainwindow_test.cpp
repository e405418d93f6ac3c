/*
 * Tests for Win32MainWindow, plus LayOutMainWindow and ScaleProgress, which are checked on their
 * own without a window. Each window test creates a real frame and drives it by sending Win32
 * messages straight to it or its children, such as BM_CLICK, WM_CLOSE, session-end messages, mouse
 * messages, WM_DRAWITEM and WM_PRINTCLIENT. State is then read back through the child handles and
 * the window's accessors. Closing follows one path: the close button or WM_CLOSE asks the close
 * query, and only when that allows it does the closed callback run. The helpers below turn child
 * positions into parent client coordinates and pick label centres as mouse positions.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "WinTestSupport.h"
#include "ui/win32/ProgressScale.h"
#include "ui/win32/WaitWindow.h"
#include "ui/win32/Win32MainWindow.h"

namespace tresk::win32 {
namespace {

using test::WindowText;

// Where a child sits in its parent's client area.
RECT ChildRect(HWND child) {
    // GetWindowRect gives screen coordinates; mapping them from the desktop (nullptr) into the
    // parent puts them in the same client coordinates that MainLayout uses.
    RECT at{};
    ::GetWindowRect(child, &at);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&at), 2);
    return at;
}

bool Same(const RECT& a, const RECT& b) {
    return ::EqualRect(&a, &b) != FALSE;
}

// Mouse messages carry x in the low word and y in the high word; for {0, 45, 560, 308} that is
// (280, 176).
LPARAM Centre(const RECT& r) {
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The tests check results right after this call, so they rely on the click being handled before
// SendMessageW returns.
void Click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

TEST(Win32MainWindow, FrameHasTheComponentsOfTheLayout) {
    Win32MainWindow window;
    window.ShowWindow();
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    // The client area is fixed at 560 by 388, and every layout number below is derived from it.
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 388);
    wchar_t name[64] = {};
    ::GetClassNameW(window.Handle(), name, 64);
    // The frame registers its window class under this exact name, which is compared verbatim.
    EXPECT_STREQ(name, L"{A43374F5-32E8-4058-897E-B948691DAB1B}");
    EXPECT_EQ(WindowText(window.Handle()), "Tresk");
    // The frame's caption and the header title are separate texts; the default title is padded
    // with a space at each end.
    EXPECT_EQ(window.Title(), " Omnar - Online Updates ");

    // A 45-pixel header and an 80-pixel footer leave the list the full width between y 45 and y
    // 308.
    EXPECT_TRUE(Same(ChildRect(window.ActivityList()), RECT{0, 45, 560, 388 - 80}));
    const RECT bar = ChildRect(window.ProgressBar());
    EXPECT_EQ(bar.bottom - bar.top, 18);
    EXPECT_GE(bar.top, 388 - 80);
    EXPECT_TRUE(::IsWindowVisible(window.ProgressBar()));
    // The per-file bar and Versturen stay hidden until the session asks for them.
    EXPECT_FALSE(::IsWindowVisible(window.PerFileBar()));
    EXPECT_FALSE(::IsWindowVisible(window.SendMailButton()));
    EXPECT_TRUE(::IsWindowVisible(window.CloseButton()));
    EXPECT_EQ(WindowText(window.SendMailButton()), "Versturen");
    EXPECT_EQ(WindowText(window.CloseButton()), "Sluiten");
    EXPECT_TRUE(::IsWindowEnabled(window.CloseButton()));
    // The list's rows are 13 pixels high, the height the newest-row check below expects.
    EXPECT_EQ(::SendMessageW(window.ActivityList(), LB_GETITEMHEIGHT, 0, 0), 13);

    wchar_t hint[128] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window.Handle();
    // The tool is identified by its owner window and by uId, which holds the button's handle.
    tool.uId = reinterpret_cast<UINT_PTR>(window.SendMailButton());
    tool.lpszText = hint;
    ::SendMessageW(window.ToolTips(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(hint, L"De bovenstaande meldingen doorsturen naar de helpdesk");
}

TEST(Win32MainWindow, TheFooterMakesRoomForVersturenAndNothingOverlaps) {
    for (const bool sendMail : {false, true}) {
        SCOPED_TRACE(sendMail);
        // Both footer variants are checked, with and without Versturen.
        const MainLayout at = LayOutMainWindow(560, 388, sendMail);
        // Sluiten is 75 by 25 and inset 4 from the bottom-right corner, which gives {481, 359,
        // 556, 384}.
        EXPECT_TRUE(Same(at.close, RECT{560 - 4 - 75, 388 - 4 - 25, 560 - 4, 388 - 4}));
        // The Versturen rectangle is empty exactly when it is not shown.
        EXPECT_EQ(::IsRectEmpty(&at.sendMail) != FALSE, !sendMail);
        // The leftmost footer button is Versturen when shown and Sluiten otherwise, and the ETA
        // text must end left of it.
        const RECT buttons = sendMail ? at.sendMail : at.close;
        EXPECT_LT(at.eta.right, buttons.left);
        EXPECT_LE(at.progressText.right, at.eta.left);
        EXPECT_LE(at.progress.bottom, at.perFile.top);
        EXPECT_LE(at.perFile.bottom, at.progressText.top);
        EXPECT_LE(at.title.bottom, at.osName.top);
        EXPECT_LE(at.osName.right, at.customerCode.left);
        // The header ends in a one-pixel line whose bottom is y 45, where the list starts.
        EXPECT_EQ(at.headerLine.bottom, 45);
        EXPECT_EQ(at.headerLine.bottom - at.headerLine.top, 1);
    }
    // A bigger window keeps the header and footer heights and gives the list the rest.
    const MainLayout big = LayOutMainWindow(800, 600, false);
    EXPECT_TRUE(Same(big.activity, RECT{0, 45, 800, 600 - 80}));
    EXPECT_EQ(big.close.right, 800 - 4);
}

TEST(Win32MainWindow, SluitenAsksTheSessionAndClosesOnlyWhenAllowed) {
    for (bool allowed : {false, true}) {
        Win32MainWindow window;
        int closed = 0;
        window.SetCloseQuery([&] { return allowed; });
        // The Sluiten handler only asks CloseWindow; the close query decides whether the window
        // actually closes.
        window.SetCloseClicked([&] { window.CloseWindow(); });
        window.SetClosed([&] { ++closed; });
        window.ShowWindow();
        Click(window.CloseButton());
        // When refused, the closed callback never runs and the window stays shown.
        EXPECT_EQ(closed, allowed ? 1 : 0);
        EXPECT_EQ(window.WindowVisible(), !allowed);
        // The frame's own close box sends the same request.
        ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        // When allowed, a WM_CLOSE to the already hidden window runs the closed callback once
        // more, which makes 2.
        EXPECT_EQ(closed, allowed ? 2 : 0);
    }
}

TEST(Win32MainWindow, TheEndOfTheWindowsSessionFollowsTheCloseRules) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Win32MainWindow window;
        std::vector<std::string> calls;
        window.SetCloseQuery([&] {
            calls.push_back("query");
            return allowed;
        });
        window.SetClosed([&] { calls.push_back("closed"); });
        window.SetSessionEnded([&] { calls.push_back("ended"); });
        window.ShowWindow();
        // WM_QUERYENDSESSION answers with the close query's result, as 1 or 0.
        EXPECT_EQ(::SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0), allowed ? 1 : 0);
        // Windows tells the program that the end was called off, or that it happens now.
        ::SendMessageW(window.Handle(), WM_ENDSESSION, FALSE, 0);
        // An end that was called off (wParam FALSE) adds nothing after the query.
        EXPECT_EQ(calls, (std::vector<std::string>{"query"}));
        ::SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0);
        ::SendMessageW(window.Handle(), WM_ENDSESSION, TRUE, 0);
        if (allowed) {
            // A real end runs the closed callback and then the session-ended callback, in that
            // order, and hides the window.
            EXPECT_EQ(calls, (std::vector<std::string>{"query", "query", "closed", "ended"}));
            EXPECT_FALSE(window.WindowVisible());
        } else {
            // When refused, even WM_ENDSESSION TRUE runs neither callback and leaves the window
            // shown.
            EXPECT_EQ(calls, (std::vector<std::string>{"query", "query"}));
            EXPECT_TRUE(window.WindowVisible());
        }
    }
}

TEST(Win32MainWindow, HeaderDoubleClicksAndVersturenReachTheirHandlers) {
    Win32MainWindow window;
    std::vector<std::string> calls;
    window.SetTitleDoubleClicked([&] { calls.push_back("title"); });
    window.SetHeaderDoubleClicked([&] { calls.push_back("header"); });
    window.SetSendMailClicked([&] { calls.push_back("send"); });
    window.ShowWindow();
    window.SetSendMailVisible(true);
    EXPECT_TRUE(::IsWindowVisible(window.SendMailButton()));
    const MainLayout& at = window.Layout();
    for (const RECT& label : {at.title, at.osName, at.customerCode})
        ::SendMessageW(window.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, Centre(label));
    Click(window.SendMailButton());
    // A single click on a label and a double click elsewhere are nothing.
    ::SendMessageW(window.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(at.osName));
    ::SendMessageW(window.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, Centre(at.eta));
    // The single click and the double-click on the ETA text added nothing, so only the three label
    // double-clicks and the send remain.
    EXPECT_EQ(calls, (std::vector<std::string>{"title", "header", "header", "send"}));
    // Once shown, Versturen sits exactly at its layout rectangle.
    EXPECT_TRUE(Same(ChildRect(window.SendMailButton()), at.sendMail));
}

TEST(Win32MainWindow, TheViewShowsWhatTheSessionSets) {
    Win32MainWindow window;
    // The caption ends in a multi-byte UTF-8 sequence, so this checks the round trip through the
    // wide-character window text.
    window.SetCaption("Tresk 2012 v1.0.0 \xE2\x82\xAC");
    window.SetTitle("Omnar - Online Updates");
    window.SetOSName("Windows 7 Professional (VM)");
    window.SetCustomerCode("VLD-1");
    // The second argument disables the button, as the IsWindowEnabled check below shows.
    window.SetCloseButton("Sluiten (3s)", false);
    window.SetProgressText("Bestand 1/4 \"a.dll\", Gedownload: 1,0 KB/4,0 KB");
    window.SetETAText("Resterende tijd: 0:00:03");
    window.SetPerFileVisible(true);
    window.ShowWindow();
    EXPECT_EQ(WindowText(window.Handle()), "Tresk 2012 v1.0.0 \xE2\x82\xAC");
    EXPECT_EQ(window.Title(), "Omnar - Online Updates");
    EXPECT_EQ(window.OSName(), "Windows 7 Professional (VM)");
    EXPECT_EQ(window.CustomerCode(), "VLD-1");
    EXPECT_EQ(WindowText(window.CloseButton()), "Sluiten (3s)");
    EXPECT_FALSE(::IsWindowEnabled(window.CloseButton()));
    EXPECT_EQ(window.ProgressText(), "Bestand 1/4 \"a.dll\", Gedownload: 1,0 KB/4,0 KB");
    EXPECT_EQ(window.ETAText(), "Resterende tijd: 0:00:03");
    EXPECT_TRUE(::IsWindowVisible(window.PerFileBar()));
    EXPECT_TRUE(window.WindowVisible());
    window.HideWindow();
    EXPECT_FALSE(window.WindowVisible());
}

TEST(Win32MainWindow, ProgressBarsTakeAnyByteCount) {
    struct Case {
        int64_t position, maximum;
        double fraction;
    };
    // big is 5 times 2^32, which is 21474836480, too large for a 32-bit value; the scaled bar must
    // keep the ratio all the same.
    const int64_t big = int64_t{5} << 32;
    // The cases cover an empty maximum, a position past the maximum (1.0), a negative position
    // (0.0), and counts near INT64_MAX.
    for (const Case& c :
         {Case{0, 0, 0.0}, Case{5, 10, 0.5}, Case{15, 10, 1.0}, Case{-1, 10, 0.0},
          Case{big / 4, big, 0.25}, Case{big, big, 1.0}, Case{INT64_MAX / 2, INT64_MAX, 0.5}}) {
        SCOPED_TRACE(c.position);
        const BarSetting bar = ScaleProgress(c.position, c.maximum);
        // A positive maximum also keeps the division on the next line defined.
        ASSERT_GT(bar.maximum, 0);
        EXPECT_NEAR(static_cast<double>(bar.position) / bar.maximum, c.fraction, 1e-6);
    }
    Win32MainWindow window;
    window.SetProgress(3, 4);
    window.SetPerFileProgress(big / 2, big);
    const auto value = [](HWND bar) { return ::SendMessageW(bar, PBM_GETPOS, 0, 0); };
    // PBM_GETRANGE with wParam FALSE returns the range's upper limit.
    const auto maximum = [](HWND bar) { return ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0); };
    // Cross-multiplying compares the ratio with 3/4 without rounding.
    EXPECT_EQ(value(window.ProgressBar()) * 4, maximum(window.ProgressBar()) * 3);
    EXPECT_EQ(value(window.PerFileBar()) * 2, maximum(window.PerFileBar()));

    // The empty part is a dark groove, whatever theme the system draws its controls with.
    window.SetProgress(0, 10);
    // The bitmap starts red, so any pixel the bar does not paint stays red and fails the check.
    test::Bitmap image(552, 18, RGB(255, 0, 0));
    ::SendMessageW(window.ProgressBar(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(image.Dc()),
                   PRF_CLIENT);
    // Every pixel of the inner area must be 0x282828.
    EXPECT_TRUE(image.All({4, 4, 540, 14}, 0x282828));
}

TEST(Win32MainWindow, BusyCursorIsTheHourglassUntilRestored) {
    const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
    {
        Win32MainWindow window;
        window.ShowWindow();
        window.SetBusyCursor(true);
        // Asking for the busy cursor twice and then restoring once must still restore it, so the
        // requests are not counted.
        window.SetBusyCursor(true);
        EXPECT_EQ(::GetCursor(), wait);
        // Over the window it stays the hourglass, whatever the pointer passes.
        EXPECT_EQ(::SendMessageW(window.Handle(), WM_SETCURSOR,
                                 reinterpret_cast<WPARAM>(window.ActivityList()),
                                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
                  TRUE);
        EXPECT_EQ(::GetCursor(), wait);
        window.SetBusyCursor(false);
        EXPECT_NE(::GetCursor(), wait);
        // The window is left busy on purpose, to check that destroying it removes the hourglass.
        window.SetBusyCursor(true);
    }
    // A window that goes while busy leaves no hourglass behind.
    EXPECT_NE(::GetCursor(), wait);
}

TEST(Win32MainWindow, TheWaitingWindowComesAndGoesWithTheSession) {
    Win32MainWindow window;
    EXPECT_EQ(window.Waiting(), nullptr);
    window.SetWaitingWindowVisible(true);
    WaitWindow* waiting = window.Waiting();
    ASSERT_NE(waiting, nullptr);
    const HWND handle = waiting->Handle();
    EXPECT_TRUE(::IsWindowVisible(handle));
    window.SetWaitingWindowVisible(true);
    // A second request to show keeps the same WaitWindow object.
    EXPECT_EQ(window.Waiting(), waiting);
    window.SetWaitingWindowVisible(false);
    EXPECT_EQ(window.Waiting(), nullptr);
    // Hiding destroys the waiting window's handle, not just its visibility.
    EXPECT_FALSE(::IsWindow(handle));
}

TEST(Win32MainWindow, TheListFollowsTheSessionAndShowsTheNewestLine) {
    Win32MainWindow window;
    window.ShowWindow();
    const HWND list = window.ActivityList();
    // 200 rows are more than the list can show at once, so it must scroll to keep the newest row
    // in view.
    for (int i = 0; i < 200; ++i) window.ActivityAdded("10:00  regel " + std::to_string(i));
    // Appending rewrites the last row with the full line that is passed, so the count stays at
    // 200.
    window.ActivityAppended(".", "10:00  regel 199.");
    ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 200);
    ASSERT_EQ(window.ActivityLines().size(), 200u);
    EXPECT_EQ(window.ActivityLines()[199], "10:00  regel 199.");
    RECT newest{}, visible{};
    ::SendMessageW(list, LB_GETITEMRECT, 199, reinterpret_cast<LPARAM>(&newest));
    ::GetClientRect(list, &visible);
    RECT inside{};
    // The newest row lies wholly inside the visible client area exactly when its intersection with
    // that area equals the row itself.
    EXPECT_TRUE(::IntersectRect(&inside, &newest, &visible) && Same(inside, newest))
        << newest.top << " of " << visible.bottom;
    EXPECT_EQ(newest.bottom - newest.top, 13);
    // A top index above 0 shows that the list has scrolled.
    EXPECT_GT(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);

    // A clicked row shows no mark: selected and focused, it is drawn as a plain one.
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, Centre(newest));
    ::SendMessageW(list, WM_LBUTTONUP, 0, Centre(newest));
    // Sends the parent the WM_DRAWITEM an owner-drawn list would send, drawing row 199 into a
    // red-filled 560 by 13 bitmap.
    const auto draw = [&](UINT state) {
        auto image = std::make_unique<test::Bitmap>(560, 13, RGB(255, 0, 0));
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = static_cast<UINT>(::GetDlgCtrlID(list));
        item.itemID = 199;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = list;
        item.hDC = image->Dc();
        item.rcItem = {0, 0, 560, 13};
        ::SendMessageW(window.Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return image;
    };
    const auto plain = draw(0);
    const auto marked = draw(ODS_SELECTED | ODS_FOCUS);
    // The plain row paints at least one pixel of 0xC0C0C0.
    EXPECT_TRUE(plain->Any({0, 0, 560, 13}, 0xC0C0C0));
    // A selected and focused row must match the plain row pixel for pixel.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 560; ++x) ASSERT_EQ(marked->Pixel(x, y), plain->Pixel(x, y));

    // Appending to an empty list starts its first line.
    window.ActivityCleared();
    EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(window.ActivityLines().empty());
    // On an empty list the full line "." becomes the first row.
    window.ActivityAppended(".", ".");
    EXPECT_EQ(window.ActivityLines(), std::vector<std::string>{"."});
}

}  // namespace
}  // namespace tresk::win32
