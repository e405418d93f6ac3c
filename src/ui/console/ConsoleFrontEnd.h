// The front-end for machines without a display: the main window's life on a terminal.
#pragma once

namespace tresk::console {

// Runs the main window's life in the console until it closes; returns the exit code.
int RunMainWindow();

}  // namespace tresk::console
