// The desktop front-end: the Qt application around the main window.
#pragma once

namespace tresk::qt {

// Runs the main window until it closes (hidden: not shown until the session shows it).
// A QApplication must exist.
void RunMainWindow(bool hidden);

}  // namespace tresk::qt
