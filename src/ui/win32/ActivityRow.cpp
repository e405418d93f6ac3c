/*
 * Turns a stored activity line into its look and paints it: LookOfLine chooses a rule, emphasised
 * text or ordinary text, and DrawActivityRow fills the row black and draws that look, clipped to
 * the row.
 */
#include "ui/win32/ActivityRow.h"

#include "core/update/ActivityList.h"
#include "platform/windows/WideText.h"

namespace tresk::win32 {

ActivityRowLook LookOfLine(const std::string& line) {
    ActivityRowLook look;
    if (TActivityList::IsRuleLine(line)) {
        look.rule = true;
        return look;
    }
    look.shown = line;
    if (TActivityList::IsEmphasisLine(line)) {
        const std::string rest = TActivityList::LineText(line);
        // Keeps whatever precedes LineText's part and drops that part's first character, the mark.
        look.shown = line.substr(0, line.size() - rest.size()) + rest.substr(1);
        look.colour = kEmphasisColour;
    }
    return look;
}

void DrawActivityRow(HDC dc, const RECT& row, const std::string& line, HFONT font) {
    // Restored at the end, undoing the clip, font, colour and background mode set here.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, row.left, row.top, row.right, row.bottom);
    HBRUSH background = ::CreateSolidBrush(kListBackground);
    ::FillRect(dc, &row, background);
    ::DeleteObject(background);

    ::SelectObject(dc, font);
    const ActivityRowLook look = LookOfLine(line);
    if (look.rule) {
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        // Only the font's height is needed to place the rule.
        const int y = row.top + metrics.tmHeight / 2;
        HBRUSH pen = ::CreateSolidBrush(kNormalColour);
        const RECT rule{row.left, y, row.right, y + 1};
        ::FillRect(dc, &rule, pen);
        ::DeleteObject(pen);
    } else if (!look.shown.empty()) {
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, look.colour);
        std::wstring text = platform::win::Widen(look.shown);
        RECT area = row;
        // DT_NOPREFIX: an ampersand is a plain character, never an underline.
        ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &area,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::RestoreDC(dc, saved);
}

}  // namespace tresk::win32
