// The front-end for machines without a display: the main window's life on a terminal.
#pragma once

namespace tresk::console {

// Runs the main window in the console until it closes (hidden: the header is not shown
// until the session shows the window).
void RunMainWindow(bool hidden);

}  // namespace tresk::console
