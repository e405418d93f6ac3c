// Where the main window's parts sit for a client size: the header (45 pixels), the
// activity list between, the footer (80 pixels) with the two bars, the texts and buttons.
#pragma once

#include "ui/win32/WinApi.h"

namespace tresk::win32 {

constexpr int kHeaderHeight = 45;
constexpr int kFooterHeight = 80;
constexpr int kBarHeight = 18;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

struct MainLayout {
    RECT title, osName, customerCode, headerLine;
    RECT activity;
    RECT progress, perFile;
    RECT progressText, eta;
    RECT sendMail, close;  // sendMail is empty while the button is hidden
};

MainLayout LayOutMainWindow(int width, int height, bool sendMailVisible);

}  // namespace tresk::win32
