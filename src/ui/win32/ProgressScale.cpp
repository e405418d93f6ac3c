/*
 * Halves the range until it fits an int and shifts the clamped position by the same amount: a
 * maximum of 2^32 needs two shifts and becomes 2^30.
 */
#include "ui/win32/ProgressScale.h"

#include <algorithm>
#include <climits>

namespace tresk::win32 {

BarSetting ScaleProgress(int64_t position, int64_t maximum) {
    if (maximum <= 0) return {1, 0};
    int shift = 0;
    while ((maximum >> shift) > INT_MAX) ++shift;
    const int64_t clamped = std::clamp<int64_t>(position, 0, maximum);
    return {static_cast<int>(maximum >> shift), static_cast<int>(clamped >> shift)};
}

}  // namespace tresk::win32
