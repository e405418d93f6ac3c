// Starting a program that runs on by itself: nobody waits for it, and no ended child is
// left behind for this process to reap.
#pragma once

#include <string>
#include <vector>

namespace tresk::platform {

// Runs argv[0] (a path, not searched in PATH) with the arguments, in a session of its
// own. Returns 0 once it runs, or the error number of the failed start.
int StartDetached(const std::vector<std::string>& argv);

}  // namespace tresk::platform
