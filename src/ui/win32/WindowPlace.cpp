/*
 * Sizes, places and fonts for the front-end's windows: the outer size that yields a wanted client
 * area, centring in the monitor's work area, and a font from a face name and pixel height.
 */
#include "ui/win32/WindowPlace.h"

#include "platform/windows/WideText.h"

namespace tresk::win32 {

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) {
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void CentreOnScreen(HWND window) {
    RECT outer{};
    ::GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // A window on no monitor counts as on the primary one; if the query fails, the window stays
    // put.
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    // The work area leaves the taskbar out; half the spare space goes on each side, e.g. 1920 wide
    // and 600 wide gives left 660.
    const RECT& area = monitor.rcWork;
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT MakeFont(const char* face, int pixelHeight, bool bold) {
    LOGFONTW font{};
    // A negative height asks for the character height, as a pixel size does.
    font.lfHeight = -pixelHeight;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    const std::wstring name = platform::win::Widen(face);
    // Names longer than the field are cut and still terminated.
    lstrcpynW(font.lfFaceName, name.c_str(), LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}

}  // namespace tresk::win32
