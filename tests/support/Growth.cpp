#include "support/Growth.h"

#include <time.h>

#include <algorithm>
#include <limits>

namespace tresk::test {

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A sample spans many ticks of the thread's clock: on Windows it advances in steps of the
// scheduler's tick (about 15.6 ms), where one call of a small work takes less.
double ShortestSample() {
    timespec resolution{};
    clock_getres(CLOCK_THREAD_CPUTIME_ID, &resolution);
    return 50 *
           (static_cast<double>(resolution.tv_sec) + static_cast<double>(resolution.tv_nsec) / 1e9);
}

}  // namespace

double ThreadCpuSeconds(const std::function<void()>& work, int runs) {
    static const double shortest = ShortestSample();
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        int calls = 0;
        double elapsed = 0;
        do {
            work();
            ++calls;
            elapsed = Now() - start;
        } while (elapsed < shortest);
        least = std::min(least, elapsed / calls);
    }
    return least;
}

double GrowthAtFourTimesTheSize(const std::function<void(int size)>& work, int size) {
    const double small = ThreadCpuSeconds([&] { work(size); });
    const double large = ThreadCpuSeconds([&] { work(4 * size); });
    return large / std::max(small, 1e-9);
}

}  // namespace tresk::test
