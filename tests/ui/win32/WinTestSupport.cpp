/*
 * Support code for the Windows UI tests. Bitmap creates a memory DC with a 32-bit top-down DIB
 * section filled with one colour, so drawing code can paint into Dc() while the tests read pixels
 * straight from bits_. Any, All and Brightest scan a rectangle clipped to the bitmap. WhenModal
 * keeps one action in a static slot and starts a zero-delay thread timer, so the action runs from
 * whichever message loop pumps next. FindThreadWindow and WindowText let that action locate and
 * read the dialog it runs inside.
 */
#include "WinTestSupport.h"

#include <algorithm>

#include "platform/windows/WideText.h"

namespace tresk::win32::test {

Bitmap::Bitmap(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // With biHeight negative, row y starts at bits_[y * width_].
    bits_ = static_cast<uint32_t*>(bits);
    // The DC's original bitmap is kept so the destructor can select it back before deleting the
    // DIB section.
    old_ = ::SelectObject(dc_, bitmap_);
    // Fills the whole bitmap with the fill colour, so any pixel a drawing leaves untouched still
    // shows it.
    HBRUSH brush = ::CreateSolidBrush(fill);
    const RECT all{0, 0, width, height};
    ::FillRect(dc_, &all, brush);
    ::DeleteObject(brush);
    ::GdiFlush();
}

Bitmap::~Bitmap() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
}

// GDI may batch drawing, so it is flushed before memory is read. The DIB stores B, G, R, X bytes,
// which read as 0xXXRRGGBB on little-endian Windows. Masking gives 0xRRGGBB, so a fill of RGB(255,
// 0, 0) (COLORREF 0x0000FF) reads back as 0xFF0000.
uint32_t Bitmap::Pixel(int x, int y) const {
    ::GdiFlush();
    return bits_[y * width_ + x] & 0xFFFFFF;
}

// Returns false when the clipped area is empty.
bool Bitmap::Any(const RECT& area, uint32_t rgb) const {
    for (int y = std::max(0L, area.top); y < std::min<LONG>(height_, area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min<LONG>(width_, area.right); ++x)
            if (Pixel(x, y) == rgb) return true;
    return false;
}

bool Bitmap::All(const RECT& area, uint32_t rgb) const {
    // any makes an empty or fully off-bitmap area return false, so All cannot pass vacuously.
    bool any = false;
    for (int y = std::max(0L, area.top); y < std::min<LONG>(height_, area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min<LONG>(width_, area.right); ++x) {
            if (Pixel(x, y) != rgb) return false;
            any = true;
        }
    return any;
}

// The highest single channel value in the area, or 0 when the area is empty.
int Bitmap::Brightest(const RECT& area) const {
    int brightest = 0;
    for (int y = std::max(0L, area.top); y < std::min<LONG>(height_, area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min<LONG>(width_, area.right); ++x) {
            const uint32_t p = Pixel(x, y);
            brightest = std::max({brightest, int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)});
        }
    return brightest;
}

namespace {

std::function<void()>& PendingAction() {
    // One slot: a second WhenModal before the timer fires replaces the first action.
    static std::function<void()> action;
    return action;
}

// The timer is killed first so it fires once. The action is moved out and the slot cleared before
// it runs, so the action may itself call WhenModal to schedule a follow-up.
void CALLBACK RunPending(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    auto action = std::move(PendingAction());
    PendingAction() = nullptr;
    if (action) action();
}

struct Search {
    const wchar_t* className;
    HWND found;
};

// Stops enumerating (returns FALSE) at the first visible window whose class matches. The class
// name is read into a 64-character buffer.
BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (::IsWindowVisible(window) && lstrcmpW(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void WhenModal(std::function<void()> action) {
    PendingAction() = std::move(action);
    // A thread timer: whichever loop runs next dispatches it, the modal one included.
    ::SetTimer(nullptr, 0, 0, &RunPending);
}

// found stays null when no visible window of this thread has the class.
HWND FindThreadWindow(const wchar_t* className) {
    Search search{className, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND window) {
    // One extra character for the terminator. The string is then cut to the count GetWindowTextW
    // actually copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::win::Narrow(text);
}

}  // namespace tresk::win32::test
