// TfrmUpdate on Windows: the small window that stays on top while another updater works on
// a folder, with a circle that blinks green and lime every second.
#pragma once

#include "ui/win32/WinApi.h"

namespace tresk::win32 {

class WaitWindow {
public:
    static constexpr int kBlinkIntervalMs = 1000;
    static constexpr int kClientWidth = 450;
    static constexpr int kClientHeight = 86;
    static constexpr const char* kTitleText =
        "Omnar wordt momenteel vanaf een andere locatie geupdate.";
    static constexpr const char* kWaitText = "Een moment geduld a.u.b.";

    // Made centred on the screen and shown; the blink timer runs from the start.
    WaitWindow();
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

    HWND Handle() const { return window_; }
    COLORREF CircleColour() const { return circleColour_; }
    // One tick of the blink timer: green becomes lime, anything else green.
    void Blink();
    // Where the circle is drawn, in client coordinates.
    RECT CircleRect() const;
    // Draws the client area, as a paint would.
    void Paint(HDC dc) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT normalFont_ = nullptr;
    COLORREF circleColour_;
};

}  // namespace tresk::win32
