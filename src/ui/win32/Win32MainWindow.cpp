/*
 * Implements the main window as a black, hand-painted Win32 window. Its header labels and footer
 * texts are stored strings drawn in Paint, and child controls for the activity list, two bars and
 * two buttons are placed from LayOutMainWindow. The window procedure finds this object through the
 * user data and passes messages to OnMessage, which turns clicks, double clicks, closes, timer
 * ticks and Windows session ends into the callbacks the front-end set. Message boxes, the mail
 * dialog and the wait window are handed to their own modules.
 */
#include "ui/win32/Win32MainWindow.h"

#include <uxtheme.h>
#include <windowsx.h>

#include "platform/windows/WideText.h"
#include "ui/win32/ActivityRow.h"
#include "ui/win32/MailDialog.h"
#include "ui/win32/MessageBoxes.h"
#include "ui/win32/ProgressScale.h"
#include "ui/win32/WaitWindow.h"
#include "ui/win32/WindowPlace.h"

namespace tresk::win32 {

namespace {

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 388;
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
// A dark groove: a light one would outshine the black window.
constexpr COLORREF kGroove = RGB(40, 40, 40);
constexpr int kListId = 100;
constexpr int kSendMailId = 101;
constexpr int kCloseId = 102;
constexpr UINT_PTR kInterruptTimer = 1;
// WS_CLIPCHILDREN keeps Paint's full black fill from painting over the list, the bars and the
// buttons.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

void RegisterMainClass(WNDPROC proc) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    // CS_DBLCLKS: the header's labels answer double clicks.
    type.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    type.lpszClassName = Win32MainWindow::kClassName;
    ::RegisterClassExW(&type);
}

// Children start with zero size until ApplyLayout moves them; the id is what arrives in WM_COMMAND
// and WM_DRAWITEM.
HWND MakeChild(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id) {
    return ::CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             ::GetModuleHandleW(nullptr), nullptr);
}

void Place(HWND child, const RECT& at) {
    ::MoveWindow(child, at.left, at.top, at.right - at.left, at.bottom - at.top, TRUE);
}

void DrawLabel(HDC dc, const std::string& text, RECT area, HFONT font, COLORREF colour,
               UINT align) {
    ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    std::wstring wide = platform::win::Widen(text);
    ::DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &area,
                align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

bool Contains(const RECT& area, POINT at) {
    return ::PtInRect(&area, at) != FALSE;
}

// Both bars go through ScaleProgress, so 64-bit byte counts fit the control's int range, and 0 of
// 0 shows an empty bar on a range of 1.
void SetBar(HWND bar, int64_t position, int64_t maximum) {
    const BarSetting setting = ScaleProgress(position, maximum);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, setting.maximum);
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(setting.position), 0);
}

}  // namespace

Win32MainWindow::Win32MainWindow() {
    // Common controls are initialised before CreateChildren makes the progress bars and the
    // tooltip.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    RegisterMainClass(&WindowProc);
    titleFont_ = MakeFont("Verdana", 15, true);
    textFont_ = MakeFont("Verdana", 11, false);
    // Stock objects are not freed by the destructor; only the two fonts made here are deleted.
    buttonFont_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    black_ = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));

    const SIZE outer = OuterSize(kClientWidth, kClientHeight, kStyle, 0);
    // WindowProc sets window_ at WM_NCCREATE, so it is already valid for messages sent before
    // CreateWindowExW returns.
    window_ =
        ::CreateWindowExW(0, kClassName, L"Tresk", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx,
                          outer.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    // Layout runs here because the WM_SIZE sent during creation skipped it while list_ was still
    // null.
    CreateChildren();
    ApplyLayout();
}

Win32MainWindow::~Win32MainWindow() {
    // The cursor is restored and the wait window destroyed before the main window goes.
    SetBusyCursor(false);
    waitingWindow_.reset();
    if (window_) {
        // The window goes before the object that answers its messages.
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    ::DeleteObject(titleFont_);
    ::DeleteObject(textFont_);
}

void Win32MainWindow::CreateChildren() {
    // No data in the list box itself: the rows are the window's lines, drawn by the window;
    // LBS_NOSEL keeps any row from being selected.
    list_ = MakeChild(window_, L"LISTBOX", L"",
                      WS_VISIBLE | WS_VSCROLL | LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOSEL |
                          LBS_NOINTEGRALHEIGHT,
                      kListId);
    progress_ = MakeChild(window_, PROGRESS_CLASSW, L"", WS_VISIBLE | PBS_SMOOTH, 0);
    // The per-file bar and the send button below start hidden: neither has WS_VISIBLE until the
    // session shows it.
    perFile_ = MakeChild(window_, PROGRESS_CLASSW, L"", PBS_SMOOTH, 0);
    for (HWND bar : {progress_, perFile_}) {
        // A themed bar ignores the groove colour; no theme has the class " ", so these two
        // draw in the classic way (Wine does not take an empty name for none).
        ::SetWindowTheme(bar, L" ", L" ");
        ::SendMessageW(bar, PBM_SETBKCOLOR, 0, kGroove);
        SetBar(bar, 0, 0);
    }
    sendMail_ =
        MakeChild(window_, L"BUTTON", L"Versturen", BS_PUSHBUTTON | WS_TABSTOP, kSendMailId);
    close_ = MakeChild(window_, L"BUTTON", L"Sluiten", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP,
                       kCloseId);
    for (HWND button : {sendMail_, close_})
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);

    // The tooltip is owned by the main window and is destroyed with it.
    toolTips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    std::wstring hint = platform::win::Widen(kSendMailHint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the button's handle; TTF_SUBCLASS lets the tooltip watch the mouse
    // itself, so no messages need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(sendMail_);
    // hint only needs to live through TTM_ADDTOOLW, which copies the text.
    tool.lpszText = hint.data();
    ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32MainWindow::ApplyLayout() {
    RECT client{};
    ::GetClientRect(window_, &client);
    // Whether the send button is visible decides whether the footer texts make room for it.
    layout_ = LayOutMainWindow(client.right, client.bottom, ::IsWindowVisible(sendMail_));
    Place(list_, layout_.activity);
    Place(progress_, layout_.progress);
    Place(perFile_, layout_.perFile);
    Place(close_, layout_.close);
    // A hidden button keeps its old place; SetSendMailVisible runs the layout again when it is
    // shown.
    if (::IsWindowVisible(sendMail_)) Place(sendMail_, layout_.sendMail);
    ::InvalidateRect(window_, nullptr, TRUE);
}

void Win32MainWindow::SetInterruptPoll(std::function<void()> poll) {
    interruptPoll_ = std::move(poll);
    if (interruptPoll_)
        ::SetTimer(window_, kInterruptTimer, kInterruptPollMs, nullptr);
    else
        ::KillTimer(window_, kInterruptTimer);
}

void Win32MainWindow::SetCaption(const std::string& text) {
    ::SetWindowTextW(window_, platform::win::Widen(text).c_str());
}

// Labels are not controls: the string is stored and only its rectangle is repainted, where Paint
// draws it.
void Win32MainWindow::SetLabel(std::string& label, const std::string& text, const RECT& area) {
    label = text;
    ::InvalidateRect(window_, &area, TRUE);
}

void Win32MainWindow::SetTitle(const std::string& text) {
    SetLabel(title_, text, layout_.title);
}
void Win32MainWindow::SetOSName(const std::string& text) {
    SetLabel(osName_, text, layout_.osName);
}
void Win32MainWindow::SetCustomerCode(const std::string& text) {
    SetLabel(customerCode_, text, layout_.customerCode);
}
void Win32MainWindow::SetProgressText(const std::string& text) {
    SetLabel(progressText_, text, layout_.progressText);
}
void Win32MainWindow::SetETAText(const std::string& text) {
    SetLabel(eta_, text, layout_.eta);
}

void Win32MainWindow::SetCloseButton(const std::string& caption, bool enabled) {
    ::SetWindowTextW(close_, platform::win::Widen(caption).c_str());
    ::EnableWindow(close_, enabled ? TRUE : FALSE);
}

void Win32MainWindow::SetSendMailVisible(bool visible) {
    ::ShowWindow(sendMail_, visible ? SW_SHOWNA : SW_HIDE);
    ApplyLayout();
}

void Win32MainWindow::ActivityCleared() {
    lines_.clear();
    ::SendMessageW(list_, LB_SETCOUNT, 0, 0);
    ::InvalidateRect(list_, nullptr, TRUE);
}

void Win32MainWindow::ActivityAdded(const std::string& line) {
    // The no-data list box holds only a count, and row i draws lines_[i], so the count must follow
    // lines_ after every change.
    lines_.push_back(line);
    ::SendMessageW(list_, LB_SETCOUNT, lines_.size(), 0);
    ShowNewest();
}

void Win32MainWindow::ActivityAppended(const std::string&, const std::string& lastLine) {
    // With no row to replace, the appended text starts the first row.
    if (lines_.empty()) {
        ActivityAdded(lastLine);
        return;
    }
    lines_.back() = lastLine;
    RECT row{};
    const auto last = static_cast<WPARAM>(lines_.size() - 1);
    // Only the last row is redrawn; if the list box cannot give its rectangle, the invalidation is
    // skipped and ShowNewest repaints anyway.
    if (::SendMessageW(list_, LB_GETITEMRECT, last, reinterpret_cast<LPARAM>(&row)) != LB_ERR)
        ::InvalidateRect(list_, &row, FALSE);
    ShowNewest();
}

void Win32MainWindow::ShowNewest() {
    if (lines_.empty()) return;
    // The list box keeps its last page full, so the newest row ends up at the bottom.
    ::SendMessageW(list_, LB_SETTOPINDEX, lines_.size() - 1, 0);
    ::InvalidateRect(list_, nullptr, FALSE);
}

void Win32MainWindow::SetProgress(int64_t position, int64_t maximum) {
    SetBar(progress_, position, maximum);
}

void Win32MainWindow::SetPerFileVisible(bool visible) {
    ::ShowWindow(perFile_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32MainWindow::SetPerFileProgress(int64_t position, int64_t maximum) {
    SetBar(perFile_, position, maximum);
}

void Win32MainWindow::SetBusyCursor(bool busy) {
    // Repeating the same state is ignored, so cursorBeforeBusy_ is never overwritten with the
    // hourglass itself.
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    // WM_SETCURSOR keeps the hourglass over the window; SetCursor shows it at once.
    if (busy)
        cursorBeforeBusy_ = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    else
        ::SetCursor(cursorBeforeBusy_ ? cursorBeforeBusy_ : ::LoadCursorW(nullptr, IDC_ARROW));
}

void Win32MainWindow::SetWaitingWindowVisible(bool visible) {
    // Hiding destroys the wait window, and showing it again makes a new one, whose circle starts
    // green.
    if (!visible) {
        waitingWindow_.reset();
        return;
    }
    // An existing wait window is kept, so repeated shows make only one.
    if (!waitingWindow_) waitingWindow_ = std::make_unique<WaitWindow>();
}

TMsgResult Win32MainWindow::MessageBox(const TMessageBoxRequest& request) {
    // The boxes have no owner here; RunMessageBox makes them task-modal instead.
    return RunMessageBox(request);
}

TMailInput Win32MainWindow::AskMailInput() {
    // Unlike the message boxes, the mail dialog is owned by this window.
    return RunMailDialog(window_);
}

void Win32MainWindow::ShowWindow() {
    // The window is centred on its first show only, so a window the user moved keeps its place
    // when it is hidden and shown again.
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(window_);
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::UpdateWindow(window_);
}

void Win32MainWindow::HideWindow() {
    ::ShowWindow(window_, SW_HIDE);
}

bool Win32MainWindow::WindowVisible() const {
    return ::IsWindowVisible(window_) != FALSE;
}

// Going through WM_CLOSE means a close asked by the session meets the same close query as a click
// on the close box.
void Win32MainWindow::CloseWindow() {
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
}

void Win32MainWindow::Close() {
    // A query that answers false cancels the close; with no query set, the close goes ahead.
    if (closeQuery_ && !closeQuery_()) return;
    // The window stays until the front-end ends; closing hides it and ends the loop.
    ::ShowWindow(window_, SW_HIDE);
    if (closed_) closed_();
}

void Win32MainWindow::DoubleClickAt(POINT at) {
    // The title is tested first; a double click outside the three header labels does nothing.
    if (Contains(layout_.title, at)) {
        if (titleDoubleClicked_) titleDoubleClicked_();
    } else if (Contains(layout_.osName, at) || Contains(layout_.customerCode, at)) {
        if (headerDoubleClicked_) headerDoubleClicked_();
    }
}

void Win32MainWindow::Paint(HDC dc) const {
    RECT client{};
    ::GetClientRect(window_, &client);
    ::FillRect(dc, &client, black_);
    ::SetBkMode(dc, TRANSPARENT);
    // Labels are drawn transparently on the black fill, the title white and centred and the rest
    // silver, with the grey header line filled between them.
    DrawLabel(dc, title_, layout_.title, titleFont_, kWhite, DT_CENTER);
    DrawLabel(dc, osName_, layout_.osName, textFont_, kSilver, DT_LEFT);
    DrawLabel(dc, customerCode_, layout_.customerCode, textFont_, kSilver, DT_RIGHT);
    HBRUSH grey = ::CreateSolidBrush(kGrey);
    ::FillRect(dc, &layout_.headerLine, grey);
    ::DeleteObject(grey);
    DrawLabel(dc, progressText_, layout_.progressText, textFont_, kSilver, DT_LEFT);
    DrawLabel(dc, eta_, layout_.eta, textFont_, kSilver, DT_RIGHT);
}

void Win32MainWindow::DrawListRow(const DRAWITEMSTRUCT& item) const {
    // Focus changes and selections draw the row as it is: neither ever shows.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= lines_.size()) {
        ::FillRect(item.hDC, &item.rcItem, black_);
        return;
    }
    DrawActivityRow(item.hDC, item.rcItem, lines_[item.itemID], textFont_);
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // Messages before WM_NCCREATE, and those after the destructor clears the user data, find no
    // object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(window_, &paint);
            Paint(dc);
            ::EndPaint(window_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            if (list_) ApplyLayout();
            return 0;
        case WM_MEASUREITEM:
            // Every row gets the same height, since a fixed owner-drawn list box asks only once.
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kActivityRowHeight;
            return TRUE;
        case WM_DRAWITEM:
            if (wParam == kListId) {
                DrawListRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            break;
        case WM_CTLCOLORLISTBOX:
            // The returned brush paints the list box's background black, behind the rows and below
            // the last one.
            return reinterpret_cast<LRESULT>(black_);
        case WM_COMMAND:
            // Only BN_CLICKED counts; other notifications from the buttons fall through to
            // DefWindowProcW.
            if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) {
                if (closeClicked_) closeClicked_();
                return 0;
            }
            if (LOWORD(wParam) == kSendMailId && HIWORD(wParam) == BN_CLICKED) {
                if (sendMailClicked_) sendMailClicked_();
                return 0;
            }
            break;
        case WM_LBUTTONDBLCLK:
            // GET_X_LPARAM keeps coordinates signed. These double clicks exist only because the
            // class has CS_DBLCLKS, and they come only from the window's own area, not its
            // children.
            DoubleClickAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_SETCURSOR:
            // Children pass WM_SETCURSOR to their parent first, so the hourglass also holds over
            // the list and the buttons.
            if (busyCursor_) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_TIMER:
            if (wParam == kInterruptTimer && interruptPoll_) interruptPoll_();
            return 0;
        case WM_CLOSE:
            // DefWindowProcW never sees WM_CLOSE, so a close hides the window rather than
            // destroying it.
            Close();
            return 0;
        case WM_QUERYENDSESSION:
            // The session's own close rules decide, as for any close; a busy session
            // refuses, and Windows then asks the user.
            closeAllowedForSessionEnd_ = !closeQuery_ || closeQuery_();
            // The answer is kept for WM_ENDSESSION, which Windows sends afterwards to say whether
            // the session really ends.
            return closeAllowedForSessionEnd_ ? TRUE : FALSE;
        case WM_ENDSESSION:
            // Only a real end (wParam TRUE) that this window agreed to closes it: hidden, the loop
            // told to quit, then the session destroyed. A cancelled end only resets the flag.
            if (wParam && closeAllowedForSessionEnd_) {
                ::ShowWindow(window_, SW_HIDE);
                if (closed_) closed_();
                if (sessionEnded_) sessionEnded_();
            }
            closeAllowedForSessionEnd_ = false;
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace tresk::win32
