// The desktop front-end: the Qt application around the main window.
#pragma once

#include "ui/qt/QtEventLoop.h"

namespace tresk::qt {

// Wires a main window to the Qt window and the given loop and runs it until it closes
// (hidden: not shown until the session shows it). A QApplication must exist. Returns how
// the last session ended.
int RunMainWindow(QtEventLoop& loop, bool hidden);

}  // namespace tresk::qt
