// The program's start-up: the elevated restart on Windows Vista with its elevation marker,
// the running marker beside the program, and the main window's life in between.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/update/EventLoop.h"

namespace tresk {

constexpr const char* kElevationMarker = "Tresk2011.$$$";
constexpr const char* kRunningMarker = "Tresk2011.###";

struct StartupServices {
    // Starts the program file with the parameter text and waits until it has ended.
    std::function<void(const std::string& file, const std::string& params)> startElevatedAndWait;
    // Creates the main window (hidden when asked) and runs it until it has closed; returns
    // how the last session ended, as the process's exit status.
    std::function<int(bool hidden)> runMainWindow;
    // The front-end's event loop, for the start-up's own waits.
    IEventLoop* loop = nullptr;
};

// Polls of 250 ms an elevation parent waits for a running marker its elevated copy left
// behind before it gives up on it.
constexpr int kStaleMarkerPolls = 40;

// Runs the start-up with the program's parameters; returns the process exit code.
int RunStartup(const std::vector<std::string>& params, const StartupServices& services);

}  // namespace tresk
