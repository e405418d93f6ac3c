// The desktop front-end on Windows: the main window and its message loop around a session,
// and whether the program was started to run unseen.
#pragma once

#include "ui/win32/Win32EventLoop.h"

namespace tresk::win32 {

// True when whoever started the program asked for its window to stay hidden (a script's
// hidden start): nobody would see a window, so the console front-end runs instead.
bool StartedHidden();

// True when a window can be made here at all: without a display (Wine with no X server)
// there is none, and the console front-end runs instead, as on Linux without a display.
bool CanOpenWindow();

// Wires a main window to the given loop and runs it until it closes (hidden: not shown until
// the session shows it). Returns how the last session ended.
int RunMainWindow(Win32EventLoop& loop, bool hidden);

}  // namespace tresk::win32
