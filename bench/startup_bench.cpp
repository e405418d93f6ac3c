// The start of tresk on the console up to its first activity line on standard output,
// beside the start and exit of a trivial program, measured in one run and printed with
// their medians and ratio. Exits 1 when the median misses 100 ms.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchPrograms.h"

int main() try {
    using namespace bench;
    const std::string work = (fs::temp_directory_path() / "tresk-startup-bench").string();
    // A dead loopback port: the session never gets beyond the connection, which comes
    // after the first line anyway.
    Installation install(work, "http://127.0.0.1:1/soap/ITreskWebservice");
    const std::vector<std::string> plainEnv = Environment({}, {});
    auto trivial = [&] {
        Child child({"/bin/true"}, plainEnv);
        if (child.Reap(false).status != 0) Fail("/bin/true failed");
        return SecondsSince(child.Started());
    };
    auto tresk = [&] {
        auto child = install.Start();
        const auto first = child->WaitForOutput("", 10);
        if (!first) Fail("tresk wrote nothing within 10 s");
        child->Reap(true);
        return *first;
    };
    // The first start meets a cold page cache for the copied program; shown, not counted.
    const double coldTrivial = trivial();
    const double coldTresk = tresk();
    const int rounds = 21;
    std::vector<double> trivialTimes, treskTimes;
    for (int round = 0; round < rounds; ++round) {  // interleaved: both meet the same machine
        trivialTimes.push_back(trivial());
        treskTimes.push_back(tresk());
    }
    const double trivialMedian = Median(trivialTimes);
    const double treskMedian = Median(treskTimes);
    std::printf(
        "start to first activity line, median of %d (first start %.1f ms, /bin/true %.1f ms)\n",
        rounds, coldTresk * 1000, coldTrivial * 1000);
    std::printf(
        "  tresk %.1f ms, /bin/true to exit %.1f ms, difference %.1f ms, ratio %.1f "
        "(limit: tresk <= 100 ms)\n",
        treskMedian * 1000, trivialMedian * 1000, (treskMedian - trivialMedian) * 1000,
        treskMedian / trivialMedian);
    return treskMedian <= 0.100 ? 0 : 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
}
