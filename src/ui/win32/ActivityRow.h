// Draws one row of the activity list by the line conventions: a rule for "---" lines,
// white emphasis without its "!", silver otherwise; never a focus mark or a selection.
#pragma once

#include "ui/win32/WinApi.h"

#include <string>

namespace tresk::win32 {

constexpr int kActivityRowHeight = 13;
constexpr COLORREF kEmphasisColour = RGB(255, 255, 255);
constexpr COLORREF kNormalColour = RGB(192, 192, 192);
constexpr COLORREF kListBackground = RGB(0, 0, 0);

// What a stored line looks like on the screen.
struct ActivityRowLook {
    bool rule = false;  // one line across the row, no text
    std::string shown;  // the text as drawn
    COLORREF colour = kNormalColour;
};

ActivityRowLook LookOfLine(const std::string& line);

// Paints the row's rectangle and nothing outside it; a rule lies half the font's height
// below the row's top.
void DrawActivityRow(HDC dc, const RECT& row, const std::string& line, HFONT font);

}  // namespace tresk::win32
