// Growth of a piece of work with its size, for tests that hold a property of an algorithm
// on a busy machine: the processor time of one thread, compared between two sizes.
#pragma once

#include <functional>

namespace tresk::test {

// Processor time in seconds this thread spends in work(), the least of a few runs: time
// the thread waits for the processor (another build, a loaded machine) does not count.
double ThreadCpuSeconds(const std::function<void()>& work, int runs = 3);

// ThreadCpuSeconds of the work at four times the size over that at the size: about 4 when
// the work grows linearly, about 16 when it grows with the square.
double GrowthAtFourTimesTheSize(const std::function<void(int size)>& work, int size);

}  // namespace tresk::test
