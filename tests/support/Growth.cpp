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

}  // namespace

double ThreadCpuSeconds(const std::function<void()>& work, int runs) {
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        work();
        least = std::min(least, Now() - start);
    }
    return least;
}

double GrowthAtFourTimesTheSize(const std::function<void(int size)>& work, int size) {
    const double small = ThreadCpuSeconds([&] { work(size); });
    const double large = ThreadCpuSeconds([&] { work(4 * size); });
    return large / std::max(small, 1e-9);
}

}  // namespace tresk::test
