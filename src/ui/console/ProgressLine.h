// The footer of the window as one terminal line: the run's bar with its percentage, the
// current file's bar while it shows, the file progress text and the remaining time.
#pragma once

#include <cstdint>
#include <string>

namespace tresk::console {

struct TProgressValues {
    int64_t position = 0, maximum = 0;  // pbProgress
    bool perFileVisible = false;        // pbPerFile
    int64_t perFilePosition = 0, perFileMaximum = 0;
    std::string text;  // lblProgress
    std::string eta;   // lblETA
};

// Empty when there is nothing to show; never wider than width characters.
std::string ProgressLine(const TProgressValues& values, size_t width);

}  // namespace tresk::console
