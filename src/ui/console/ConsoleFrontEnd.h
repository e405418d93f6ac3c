// The front-end for machines without a display: the main window's life on a terminal.
#pragma once

#include "ui/console/ConsoleEventLoop.h"

namespace tresk::console {

// Wires a main window to the console's view and the given loop and runs it until it
// closes (hidden: the header is not shown until the session shows the window). Returns
// how the last session ended.
int RunMainWindow(ConsoleEventLoop& loop, bool hidden);

}  // namespace tresk::console
