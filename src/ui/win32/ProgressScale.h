// A byte count as a progress bar's int range: a range wider than an int is scaled down,
// a position outside it is clamped, and an empty range shows an empty bar.
#pragma once

#include <cstdint>

namespace tresk::win32 {

struct BarSetting {
    int maximum = 1;
    int position = 0;
};

BarSetting ScaleProgress(int64_t position, int64_t maximum);

}  // namespace tresk::win32
