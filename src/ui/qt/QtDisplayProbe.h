// Whether Qt can open the display the environment names. DISPLAY or WAYLAND_DISPLAY may
// name one that cannot be reached (a login script over ssh carries DISPLAY along), and Qt
// then aborts the whole process instead of reporting a failure.
#pragma once

namespace tresk::qt {

// Tries in a child process of its own, which may abort; gives up on a display that keeps
// the child waiting.
bool CanOpenDisplay(int argc, char** argv);

}  // namespace tresk::qt
