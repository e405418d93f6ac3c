// Small helpers of the front-end's windows: the outer size for a client size, centring on
// the screen, and the fonts by name and pixel height.
#pragma once

#include "ui/win32/WinApi.h"

namespace tresk::win32 {

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle);
// Centres a top-level window in the work area of the screen it is on.
void CentreOnScreen(HWND window);
// A font whose characters are pixelHeight pixels high; the caller deletes it.
HFONT MakeFont(const char* face, int pixelHeight, bool bold);

}  // namespace tresk::win32
