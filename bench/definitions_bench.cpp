// Reading a definitions document of 20,000 and 40,000 file entries into a
// TUpdateDefinities, against pugixml parsing the same text into its DOM. Prints both
// ratios and the peak heap of each read; exits 1 when a ratio is over its limit.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"

// Heap accounting for the peak-memory figures.
namespace {
// Counting runs only while a peak is measured, so the timed runs pay nothing for it.
std::atomic<bool> gCounting{false};
// Measured with malloc_usable_size rather than the requested size, so the allocator's rounding of
// each block is part of the figure.
std::atomic<long long> gCurrent{0};
// The highest value gCurrent reached since PeakOf last set both to zero.
std::atomic<long long> gPeak{0};

void* Allocate(size_t size) {
    // A request of zero bytes still gets a distinct non-null block, as operator new must return
    // one.
    void* p = std::malloc(size ? size : 1);
    // operator new must throw rather than return null, so a failed malloc becomes bad_alloc here.
    if (!p) throw std::bad_alloc();
    if (!gCounting) return p;
    // The atomic += returns the new total, so now is this thread's own view of the sum just after
    // its block was added.
    const long long now = gCurrent += static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load();
    // Raises gPeak only while now is larger; a failed exchange reloads peak with the stored value,
    // so concurrent allocations keep the larger of the two.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Release(void* p) {
    if (!p) return;
    // Subtracts the same usable size that Allocate added, so a block allocated and freed while
    // counting nets to zero.
    if (gCounting) gCurrent -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

// Given to pugixml in main, so its DOM nodes pass through the same counters as every new and
// delete.
void* PugiAllocate(size_t size) {
    return Allocate(size);
}

// Replacing the global operators routes every C++ allocation of the program, TUpdateDefinities
// included, through Allocate and Release.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
// The sized forms ignore the size passed in, because Release measures the block itself.
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}

namespace {

using namespace tresk;

// A document as the service sends it: one application, packages of 100 files.
const std::string& Document(int files) {
    // Each document is built once per file count and reused by both benchmarks and by the peak
    // measurements, so building it is never timed; the returned reference stays valid because map
    // nodes do not move.
    static std::map<int, std::string> cache;
    auto& text = cache[files];
    // An empty text marks a document not built yet.
    if (!text.empty()) return text;
    TUpdateDefinities d;
    d.SetEnabled(true);
    TApplicationItem& app = d.Applicaties().Add();
    app.SetAppID("17");
    app.SetVersionIndex(412);
    app.SetActivatieDatum("20120305080000");
    for (int i = 0; i < files; ++i) {
        // A new package opens every 100 files: i = 0 opens Pakket 0, i = 100 opens Pakket 1, so
        // 20,000 files make 200 packages.
        if (i % 100 == 0) app.Packages().Add().SetOmschrijving("Pakket " + std::to_string(i / 100));
        // Files go into the last package, the one just opened.
        TFileItem& f = app.Packages().Items(app.Packages().Count() - 1).Bestanden().Add();
        f.SetVersieIndex(400 + i % 13);
        f.SetFilename("Bestand" + std::to_string(i) + ".dll");
        f.SetSourceURL("/bestanden/412/pakket" + std::to_string(i / 100) + "/");
        f.SetDestinationDir("$EXEDIR$\\modules\\" + std::to_string(i % 37) + "\\");
        f.SetDateTime("20120301120000");
        f.SetFilesize(1000 + i * 7);
        f.SetVersie("5.2." + std::to_string(i));
        f.SetFlags({TFileFlag::ffOverwrite, TFileFlag::ffRegisterAX});
        f.SetCRC(0x0ABCDEF0 ^ i);
        f.Prefixen().Add("OMN");
    }
    text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + WriteCanonical(d);
    return text;
}

void LoadFromXML(benchmark::State& state) {
    // range(0) is 20,000 or 40,000, set in SizesAndRepetitions.
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration times a fresh read together with its
        // destruction.
        TUpdateDefinities d;
        d.LoadFromXML(text);
        benchmark::DoNotOptimize(d.Applicaties().Count());
    }
    // The byte count lets the report show a throughput beside the times.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Pugixml(benchmark::State& state) {
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Repetitions, summarised by median and by minimum. On a shared machine disturbance only
// ever adds time, so the fastest repetition is the best estimate of what a read costs;
// the limits are judged on it, and the medians are printed beside them.
double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

void SizesAndRepetitions(benchmark::internal::Benchmark* b) {
    // Nine repetitions per size; the extra min statistic and ReportAggregatesOnly mean only
    // aggregates, median and min among them, reach Collector.
    b->Arg(20000)
        ->Arg(40000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly();
}

BENCHMARK(Pugixml)->Apply(SizesAndRepetitions);
BENCHMARK(LoadFromXML)->Apply(SizesAndRepetitions);

class Collector : public benchmark::ConsoleReporter {
public:
    // Stores median and min times under keys such as "min:LoadFromXML/20000", the form main looks
    // them up by, then prints the runs as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate &&
                (run.aggregate_name == "median" || run.aggregate_name == "min")) {
                // GetAdjustedRealTime is in the benchmark's unit, milliseconds here; only the
                // ratios of these are used.
                times[run.aggregate_name + ":" + run.run_name.function_name + "/" +
                      run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

template <typename Fn>
long long PeakOf(Fn fn) {
    // The peak is counted from zero at this point, so memory held before fn runs is not part of
    // it.
    gCurrent = 0;
    gPeak = 0;
    gCounting = true;
    fn();
    gCounting = false;
    return gPeak.load();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Installed before any benchmark runs, so every pugixml allocation goes through Allocate,
    // though it is counted only inside PeakOf.
    pugi::set_memory_management_functions(PugiAllocate, Release);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    struct Ratios {
        double vsPugi = 0, growth = 0;
    };
    // operator[] inserts 0 for a missing key, so a run whose filter skipped any of the four
    // benchmarks yields nullopt.
    auto ratios = [&](const std::string& statistic) -> std::optional<Ratios> {
        const double ours20 = collector.times[statistic + ":LoadFromXML/20000"];
        const double ours40 = collector.times[statistic + ":LoadFromXML/40000"];
        const double pugi20 = collector.times[statistic + ":Pugixml/20000"];
        const double pugi40 = collector.times[statistic + ":Pugixml/40000"];
        if (ours20 <= 0 || pugi20 <= 0 || ours40 <= 0 || pugi40 <= 0) return std::nullopt;
        // The larger of the two sizes' ratios is the one judged; for example 30 ms against 20 ms
        // gives 1.50.
        std::printf("\n%s: read / pugixml parse %.2f (20,000: %.2f, 40,000: %.2f; limit 2.00)\n",
                    statistic.c_str(), std::max(ours20 / pugi20, ours40 / pugi40), ours20 / pugi20,
                    ours40 / pugi40);
        // Doubling the files should about double the time; for example 30 ms rising to 64 ms gives
        // 2.13, inside the 2.20 limit.
        std::printf("%s: 40,000 / 20,000 read %.2f (limit 2.20); pugixml's own %.2f\n",
                    statistic.c_str(), ours40 / ours20, pugi40 / pugi20);
        return Ratios{std::max(ours20 / pugi20, ours40 / pugi40), ours40 / ours20};
    };
    // The medians are printed only; the minimums decide the exit status.
    ratios("median");
    const auto judged = ratios("min");
    if (!judged) return 0;  // a filtered run
    const double vsPugi = judged->vsPugi;
    const double growth = judged->growth;
    for (int files : {20000, 40000}) {
        const std::string& text = Document(files);
        // One untimed read per size, after all the timed runs.
        const long long ours = PeakOf([&] {
            TUpdateDefinities d;
            d.LoadFromXML(text);
        });
        const long long pugi = PeakOf([&] {
            pugi::xml_document doc;
            doc.load_buffer(text.data(), text.size());
        });
        std::printf(
            "%d files: document %.1f MB, peak heap of the read %.1f MB, of pugixml %.1f MB\n",
            files, text.size() / 1048576.0, ours / 1048576.0, pugi / 1048576.0);
    }
    benchmark::Shutdown();
    // Exits 1 when either limit computed from the minimums is exceeded.
    return vsPugi <= 2.0 && growth <= 2.2 ? 0 : 1;
}
