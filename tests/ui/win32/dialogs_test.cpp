/*
 * Tests the Windows dialogs through their real windows. Each test that opens a modal box first
 * schedules an action with WhenModal. That action runs inside the box's own message loop, finds
 * the box by class with FindThreadWindow, reads its caption, text, styles or tab order, and then
 * closes it by button, key, close message or CloseModalDialogs. The blocking call returns the
 * answer that closing produced. MessageBoxStyle is also checked directly, and the wait window is
 * checked for size, styles and the colours of its blinking circle.
 */
#include <gtest/gtest.h>

#include "WinTestSupport.h"
#include "platform/windows/WideText.h"
#include "ui/win32/MailDialog.h"
#include "ui/win32/MessageBoxes.h"
#include "ui/win32/ModalDialogs.h"
#include "ui/win32/WaitWindow.h"
#include "ui/win32/Win32MainWindow.h"

namespace tresk::win32 {
namespace {

using test::FindThreadWindow;
using test::WhenModal;
using test::WindowText;

constexpr int kMessageBoxTextId = 0xFFFF;  // the static that holds a message box's text

const TMessageBoxRequest kStillRunning{
    "Waarschuwing",
    "WAARSCHUWING\r\n\r\nOmnar is nog actief!\r\n\r\nZorg ervoor dat Omnar volledig afgesloten "
    "is,\r\ner zijn nog actieve onderdelen gedetecteerd!",
    TMsgIcon::Warning,
    TMsgButtons::RetryCancel,
    TMsgResult::Retry,
    TMsgResult::Cancel};
const TMessageBoxRequest kInterrupt{
    "Bevestig",        "Weet u zeker dat u de update wilt onderbreken?",
    TMsgIcon::Warning, TMsgButtons::YesNo,
    TMsgResult::No,    TMsgResult::No};
// The text holds a literal "&", which the box must show unchanged.
const TMessageBoxRequest kMoveFailed{"Foutmelding",   "Kan \"a & b\" niet verplaatsen",
                                     TMsgIcon::Error, TMsgButtons::Ok,
                                     TMsgResult::Ok,  TMsgResult::Ok};
const TMessageBoxRequest kFound{"Informatie",          "Er zijn nieuwe updates gevonden",
                                TMsgIcon::Information, TMsgButtons::YesNo,
                                TMsgResult::Yes,       TMsgResult::No};

TEST(Win32MessageBoxes, ARequestBecomesTheStyleOfItsIconButtonsAndDefault) {
    // These three flags are expected in every style, whatever the request.
    constexpr UINT kAlways = MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;
    struct Case {
        TMessageBoxRequest request;
        UINT style;
    };
    // The fifth request value becomes the default button by its position among the buttons. Retry
    // is first in Retry/Cancel, giving DEFBUTTON1. No is second in Yes/No, giving DEFBUTTON2.
    // Cancel is second in Retry/Cancel, giving DEFBUTTON2.
    const Case cases[] = {
        {kStillRunning, MB_ICONWARNING | MB_RETRYCANCEL | MB_DEFBUTTON1},
        {kInterrupt, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2},
        {kMoveFailed, MB_ICONERROR | MB_OK | MB_DEFBUTTON1},
        {kFound, MB_ICONINFORMATION | MB_YESNO | MB_DEFBUTTON1},
        {{"x", "y", TMsgIcon::Warning, TMsgButtons::RetryCancel, TMsgResult::Cancel,
          TMsgResult::Cancel},
         MB_ICONWARNING | MB_RETRYCANCEL | MB_DEFBUTTON2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.caption);
        EXPECT_EQ(MessageBoxStyle(c.request), c.style | kAlways);
    }
}

// The real box, answered from inside its own loop as a user would: its caption, text and
// default button as asked, and the pressed button (or Escape) as the answer.
TEST(Win32MessageBoxes, ThePressedButtonOrEscapeIsTheAnswer) {
    struct Case {
        TMessageBoxRequest request;
        int press;  // 0: Escape
        int defaultId;
        TMsgResult answer;
    };
    const Case cases[] = {
        {kStillRunning, IDRETRY, IDRETRY, TMsgResult::Retry},
        {kStillRunning, IDCANCEL, IDRETRY, TMsgResult::Cancel},
        {kStillRunning, 0, IDRETRY, TMsgResult::Cancel},
        {kInterrupt, IDYES, IDNO, TMsgResult::Yes},
        {kInterrupt, IDNO, IDNO, TMsgResult::No},
        {kInterrupt, 0, IDNO, TMsgResult::No},
        {kMoveFailed, IDOK, IDOK, TMsgResult::Ok},
        {kMoveFailed, 0, IDOK, TMsgResult::Ok},
        {kFound, IDNO, IDYES, TMsgResult::No},
    };
    // One main window is shared by every case.
    Win32MainWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.caption + " " + std::to_string(c.press));
        std::string caption, text;
        int defaultId = 0;
        // The action is scheduled before MessageBox blocks, and it runs from the box's loop. press
        // is copied into the lambda so it stays fixed for that case.
        WhenModal([&, press = c.press] {
            // The class name the message box window is looked up by.
            HWND box = FindThreadWindow(L"#32770");
            ASSERT_NE(box, nullptr) << "no message box";
            caption = WindowText(box);
            text = WindowText(::GetDlgItem(box, kMessageBoxTextId));
            for (const int id : {IDOK, IDCANCEL, IDYES, IDNO, IDRETRY}) {
                HWND button = ::GetDlgItem(box, id);
                // The low four style bits hold the button type. The button typed BS_DEFPUSHBUTTON
                // is the default one.
                if (button && (::GetWindowLongW(button, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
                    defaultId = id;
            }
            if (press == 0)
                ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);  // what Escape sends
            else
                ::SendMessageW(::GetDlgItem(box, press), BM_CLICK, 0, 0);
            // A Yes/No box offers no escape: the test closes it as a user cannot.
            if (::IsWindow(box) && ::IsWindowVisible(box)) ::EndDialog(box, 0);
        });
        // MessageBox returns only once the scheduled action has closed the box. The answer for a
        // closed Yes/No box with no button pressed is then No, as the cases list.
        EXPECT_EQ(window.MessageBox(c.request), c.answer);
        EXPECT_EQ(caption, c.request.caption);
        EXPECT_EQ(text, c.request.text);
        EXPECT_EQ(defaultId, c.defaultId);
    }
}

TEST(Win32MessageBoxes, AnInterruptionEndsTheBoxWithItsSafeAnswer) {
    for (const TMessageBoxRequest& request : {kStillRunning, kInterrupt, kFound}) {
        SCOPED_TRACE(request.caption);
        // CloseModalDialogs is called from inside the box's loop. The answer must then be each
        // request's unattendedAnswer.
        WhenModal([] { CloseModalDialogs(); });
        EXPECT_EQ(RunMessageBox(request), request.unattendedAnswer);
    }
}

void SetText(HWND dialog, int id, const std::string& text) {
    ::SetWindowTextW(::GetDlgItem(dialog, id), platform::win::Widen(text).c_str());
}

// Only a key-down is posted, with a zero lParam, and it is handled later in the dialog's loop.
void Key(HWND control, WPARAM key) {
    ::PostMessageW(control, WM_KEYDOWN, key, 0);
}

TEST(Win32MailDialog, HasItsFieldsInTabOrderAndReturnsThemOnlyWhenSent) {
    struct Case {
        const char* how;
        std::function<void(HWND)> close;
        bool confirmed;
    };
    // Five ways to end the dialog. Only the send button confirms.
    const Case cases[] = {
        {"Verzenden", [](HWND d) { ::SendMessageW(::GetDlgItem(d, kBtnSend), BM_CLICK, 0, 0); },
         true},
        {"Annuleren", [](HWND d) { ::SendMessageW(::GetDlgItem(d, kBtnCancel), BM_CLICK, 0, 0); },
         false},
        {"Escape in the memo", [](HWND d) { Key(::GetDlgItem(d, kMemInput), VK_ESCAPE); }, false},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_CLOSE, 0, 0); }, false},
        {"interruption", [](HWND) { CloseModalDialogs(); }, false},
    };
    Win32MainWindow window;
    window.ShowWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::string title;
        std::vector<int> order;
        bool ownerEnabled = true;
        LONG_PTR exStyle = 0;
        // close is copied because the nested WhenModal runs after this action has returned. For
        // the same reason, the inner lambda holds dialog and close by value, not by reference.
        WhenModal([&, close = c.close] {
            HWND dialog = FindThreadWindow(kMailDialogClass);
            ASSERT_NE(dialog, nullptr) << "no mail dialog";
            title = WindowText(dialog);
            exStyle = ::GetWindowLongPtrW(dialog, GWL_EXSTYLE);
            // The owner must be disabled while the dialog is up and enabled again once it has
            // returned.
            ownerEnabled = ::IsWindowEnabled(window.Handle());
            HWND at = ::GetDlgItem(dialog, kEdtAfzender);
            // Walks five tab stops onward from the first edit, recording each control id.
            for (int i = 0; i < 5; ++i, at = ::GetNextDlgTabItem(dialog, at, FALSE))
                order.push_back(::GetDlgCtrlID(at));
            // UTF-8 bytes of a non-ASCII letter, so the result shows the text surviving the round
            // trip through wide strings.
            SetText(dialog, kEdtAfzender, "Kantoor J\xC3\xA4nsen");
            SetText(dialog, kEdtTelNr, "010-1234567");
            SetText(dialog, kMemInput, "Het werkt niet.\r\nAl twee dagen.");
            // Return in a line edit sends nothing: the dialog is still there for close.
            ::SetFocus(::GetDlgItem(dialog, kEdtTelNr));
            Key(::GetDlgItem(dialog, kEdtTelNr), VK_RETURN);
            // Posted messages are handled before a WM_TIMER is generated. The Return key is
            // therefore processed before close runs.
            WhenModal([dialog, close] { close(dialog); });
        });
        const TMailInput input = window.AskMailInput();
        EXPECT_EQ(title, "Omschrijving");
        EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(::IsWindowEnabled(window.Handle()));
        EXPECT_EQ(order,
                  (std::vector<int>{kEdtAfzender, kEdtTelNr, kMemInput, kBtnCancel, kBtnSend}));
        EXPECT_EQ(input.confirmed, c.confirmed);
        // Without confirmation all three fields come back empty, although text was typed into
        // them.
        if (!c.confirmed) {
            EXPECT_EQ(input.afzender + input.telNr + input.input, "");
            continue;
        }
        EXPECT_EQ(input.afzender, "Kantoor J\xC3\xA4nsen");
        EXPECT_EQ(input.telNr, "010-1234567");
        EXPECT_EQ(input.input, "Het werkt niet.\r\nAl twee dagen.");
    }
    // Sent empty: every field may be empty.
    WhenModal([] {
        HWND dialog = FindThreadWindow(kMailDialogClass);
        ASSERT_NE(dialog, nullptr);
        ::SendMessageW(::GetDlgItem(dialog, kBtnSend), BM_CLICK, 0, 0);
    });
    // With no owner, and sent with every field left empty.
    const TMailInput empty = RunMailDialog(nullptr);
    EXPECT_TRUE(empty.confirmed);
    EXPECT_EQ(empty.afzender + empty.telNr + empty.input, "");
}

TEST(Win32WaitWindow, StaysOnTopWithoutBorderIconsAndItsCircleBlinks) {
    WaitWindow window;
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, 450);
    EXPECT_EQ(client.bottom, 86);
    EXPECT_TRUE(::GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(::GetWindowLongPtrW(window.Handle(), GWL_STYLE) & WS_SYSMENU);
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    // The close box's request is refused: the window goes with the wait, not by a click.
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));

    // A 13 by 13 circle placed in the lower-right quarter: left beyond x 225, top below y 43.
    const RECT circle = window.CircleRect();
    EXPECT_EQ(circle.right - circle.left, 13);
    EXPECT_EQ(circle.bottom - circle.top, 13);
    EXPECT_GT(circle.left, 450 / 2);
    EXPECT_GT(circle.top, 86 / 2);
    EXPECT_LE(circle.right, 450);
    EXPECT_LE(circle.bottom, 86);
    const int cx = (circle.left + circle.right) / 2, cy = (circle.top + circle.bottom) / 2;
    // Painted into a fresh red bitmap each round. The centre pixel reads as 0xRRGGBB: dark green,
    // then bright green after one Blink, then dark again after the next.
    for (const uint32_t colour : {0x008000u, 0x00FF00u, 0x008000u}) {
        test::Bitmap image(450, 86, RGB(255, 0, 0));
        window.Paint(image.Dc());
        EXPECT_EQ(image.Pixel(cx, cy), colour);
        // Both texts are drawn, in the window's text colour, above the circle.
        EXPECT_TRUE(image.Any({0, 0, 450, 86 / 2}, 0x000000));
        EXPECT_TRUE(image.Any({0, 86 / 2, 450, 86}, 0x000000));
        window.Blink();
    }
}

}  // namespace
}  // namespace tresk::win32
