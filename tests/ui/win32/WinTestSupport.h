// Helpers of the Windows front-end's tests: a 32-bit bitmap to draw into and read back,
// and an action run from inside the next modal loop the test enters.
#pragma once

#include "ui/win32/WinApi.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tresk::win32::test {

class Bitmap {
public:
    Bitmap(int width, int height, COLORREF fill);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    HDC Dc() const { return dc_; }
    // The pixel as 0xRRGGBB.
    uint32_t Pixel(int x, int y) const;
    bool Any(const RECT& area, uint32_t rgb) const;
    bool All(const RECT& area, uint32_t rgb) const;
    int Brightest(const RECT& area) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Runs action once, from the message loop of whatever waits next (a message box, a dialog).
void WhenModal(std::function<void()> action);
// The visible window of this thread with the class name, or null.
HWND FindThreadWindow(const wchar_t* className);
std::string WindowText(HWND window);

}  // namespace tresk::win32::test
