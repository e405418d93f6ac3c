/*
 * Builds, shows and paints an always-on-top window with two centred texts and a blinking circle.
 * The constructor registers the class and creates the window with this object as its creation
 * parameter. It then centres the window, starts the blink timer and shows it without taking focus.
 * The window procedure finds the object through the user data and routes timer ticks to Blink and
 * paints to Paint. Each blink invalidates only the circle's square. Destroying the object destroys
 * the window.
 */
#include "ui/win32/WaitWindow.h"

#include "platform/windows/WideText.h"
#include "ui/win32/WindowPlace.h"

namespace tresk::win32 {

namespace {

constexpr COLORREF kGreen = RGB(0x00, 0x80, 0x00);
constexpr COLORREF kLime = RGB(0x00, 0xFF, 0x00);
constexpr int kCircleSize = 13;
constexpr int kCircleMargin = 6;
constexpr UINT_PTR kBlinkTimer = 1;
constexpr wchar_t kClassName[] = L"TfrmUpdate";
// No system menu: the caption carries no close box, as the window has no border icons.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION;
// Topmost keeps it above the main window while it waits; the modal frame gives it a dialog-style
// border.
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

void DrawCentred(HDC dc, const char* text, RECT area, HFONT font) {
    ::SelectObject(dc, font);
    std::wstring wide = platform::win::Widen(text);
    ::DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

WaitWindow::WaitWindow() : circleColour_(kGreen) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = &WindowProc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = kClassName;
    ::RegisterClassExW(&type);

    boldFont_ = MakeFont("Tahoma", 11, true);
    normalFont_ = MakeFont("Tahoma", 11, false);
    // The outer size is derived from the fixed 450 by 86 client area and the same styles passed to
    // CreateWindowExW below.
    const SIZE outer = OuterSize(kClientWidth, kClientHeight, kStyle, kExStyle);
    // this travels as the creation parameter so that WindowProc can store it at WM_NCCREATE,
    // before the timer and paint messages need the object.
    window_ = ::CreateWindowExW(kExStyle, kClassName, L"", kStyle, 0, 0, outer.cx, outer.cy,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    CentreOnScreen(window_);
    ::SetTimer(window_, kBlinkTimer, kBlinkIntervalMs, nullptr);
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(window_);
}

WaitWindow::~WaitWindow() {
    // The window is destroyed before the fonts it paints with are deleted.
    if (window_) ::DestroyWindow(window_);
    ::DeleteObject(boldFont_);
    ::DeleteObject(normalFont_);
}

void WaitWindow::Blink() {
    // Invalidating only the circle's square, without erasing, limits each tick's repaint to the
    // circle.
    circleColour_ = circleColour_ == kGreen ? kLime : kGreen;
    const RECT circle = CircleRect();
    ::InvalidateRect(window_, &circle, FALSE);
}

RECT WaitWindow::CircleRect() const {
    // With 450 by 86 this gives left 450-6-13 = 431 and top 86-6-13 = 67, so the circle covers
    // 431..444 by 67..80.
    const int left = kClientWidth - kCircleMargin - kCircleSize;
    const int top = kClientHeight - kCircleMargin - kCircleSize;
    return {left, top, left + kCircleSize, top + kCircleSize};
}

void WaitWindow::Paint(HDC dc) const {
    const RECT client{0, 0, kClientWidth, kClientHeight};
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    // The two texts sit together in the middle, as the stretches around them put them.
    DrawCentred(dc, kTitleText, {0, 0, kClientWidth, kClientHeight / 2 + 1}, boldFont_);
    // The title's area is rows 0 to 44 and the wait text's is 42 to 86; they overlap by two pixels
    // at the midline.
    DrawCentred(dc, kWaitText, {0, kClientHeight / 2 - 1, kClientWidth, kClientHeight},
                normalFont_);
    // The brush and pen are made for each paint and deleted only after the old ones are selected
    // back, since a GDI object must not be deleted while selected.
    HBRUSH fill = ::CreateSolidBrush(circleColour_);
    HPEN outline = ::CreatePen(PS_SOLID, 1, circleColour_);
    const HGDIOBJ oldBrush = ::SelectObject(dc, fill);
    const HGDIOBJ oldPen = ::SelectObject(dc, outline);
    const RECT circle = CircleRect();
    ::Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(fill);
    ::DeleteObject(outline);
}

LRESULT CALLBACK WaitWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer and go straight to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WaitWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case WM_TIMER:
                if (wParam == kBlinkTimer) self->Blink();
                return 0;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = ::BeginPaint(window, &paint);
                self->Paint(dc);
                ::EndPaint(window, &paint);
                return 0;
            }
            // The erase is skipped because Paint fills the whole client area itself, which avoids
            // a flicker on every blink.
            case WM_ERASEBKGND:
                return 1;
            case WM_CLOSE:
                return 0;  // it goes when the session no longer waits, never by a click
            default:
                break;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tresk::win32
