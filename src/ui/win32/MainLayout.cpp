/*
 * Turns a client size into the main window's rectangles: two header rows over a one-pixel line,
 * the activity list filling the middle, and a footer with two stacked bars over one row of texts
 * and buttons. It is pure arithmetic, and the caller places its controls from the result.
 */
#include "ui/win32/MainLayout.h"

namespace tresk::win32 {

namespace {

constexpr int kMargin = 4;
constexpr int kSpacing = 6;
constexpr int kHeaderRowHeight = 14;

}  // namespace

MainLayout LayOutMainWindow(int width, int height, bool sendMailVisible) {
    MainLayout at{};
    const int lineY = kHeaderHeight - 1;
    const int rowTop = lineY - kHeaderRowHeight;
    const int half = kMargin + (width - 2 * kMargin) / 2;
    at.title = {0, 2, width, rowTop};
    at.osName = {kMargin, rowTop, half, lineY};
    at.customerCode = {half, rowTop, width - kMargin, lineY};
    at.headerLine = {0, lineY, width, kHeaderHeight};

    const int footerTop = height - kFooterHeight;
    at.activity = {0, kHeaderHeight, width, footerTop};
    at.progress = {kMargin, footerTop + kMargin, width - kMargin, footerTop + kMargin + kBarHeight};
    at.perFile = {kMargin, at.progress.bottom + 2, width - kMargin,
                  at.progress.bottom + 2 + kBarHeight};

    const int rowBottom = height - kMargin;
    const int buttonTop = rowBottom - kButtonHeight;
    at.close = {width - kMargin - kButtonWidth, buttonTop, width - kMargin, rowBottom};
    int textRight = at.close.left - kSpacing;
    // With width 560, Close starts at 481 and a visible send button takes 400 to 475, so the texts
    // end at 394 and split at 4 + 390/2 = 199.
    if (sendMailVisible) {
        at.sendMail = {at.close.left - kSpacing - kButtonWidth, buttonTop, at.close.left - kSpacing,
                       rowBottom};
        textRight = at.sendMail.left - kSpacing;
    }
    const int textMiddle = kMargin + (textRight - kMargin) / 2;
    at.progressText = {kMargin, buttonTop, textMiddle, rowBottom};
    at.eta = {textMiddle, buttonTop, textRight, rowBottom};
    return at;
}

}  // namespace tresk::win32
