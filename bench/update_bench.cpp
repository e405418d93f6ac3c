// Whole update runs of tresk on the console against tresk-service on loopback, beside curl
// fetching the same files from the same service, measured in one run and printed with their
// medians and ratios:
// - one 512 MiB file with download method 0 and method 3: the download phase's throughput
//   against `curl -o` (limit >= 0.95 x), and the run's peak RSS against that of a run whose
//   release holds one tiny file (limit: at most 32 MiB above);
// - 2,000 files of 10 KiB: the time per file against one curl process fetching the same
//   2,000 URLs over one connection (limit <= 1.5 x), beside tresk with one transfer at a
//   time; with 8,000 files the session's time grows at most 4.4 x; while another process
//   writes 1 GiB to the same disk, at most 3 x curl's time under the same load;
// - the 512 MiB file with its download killed at 90%: the bytes the next session fetches
//   again, as a share of the file (limit <= 15%).
// `bench_update big|many|grow|loaded|resume` runs one of them. Exits 1 when a limit is missed.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPrograms.h"

namespace {

using namespace bench;

constexpr int kRounds = 3;
constexpr int kBigRounds = 5;

struct TreskRun {
    double connect = 0;        // seconds from the spawn to "Bezig met verbinden"
    double downloadStart = 0;  // the first package's download line
    double downloaded = 0;     // the first file's download (and content check) done
    double processStart = 0;   // the first package's processing line
    double done = 0;           // the update code line
    long maxRssKiB = 0;
};

// One update run in the installation, up to its update code; SIGTERM then ends the close
// countdown.
TreskRun RunIn(const Installation& install, double timeoutSeconds) {
    auto child = install.Start();
    TreskRun run;
    auto wait = [&](const std::string& text) {
        const auto at = child->WaitForOutput(text, timeoutSeconds);
        if (!at) Fail("tresk did not write \"" + text + "\":\n" + child->Output());
        return *at;
    };
    run.connect = wait("Bezig met verbinden");
    run.downloadStart = wait("Downloaden van");
    run.downloaded = wait(", voltooid..");
    run.processStart = wait(" Verwerken van");
    run.done = wait("Tresk Update code: [");
    if (!child->WaitForOutput("Tresk Update code: [0000]", 5)) {
        Fail("the update failed:\n" + child->Output());
    }
    run.maxRssKiB = child->Reap(true).maxRssKiB;
    return run;
}

// The same in a fresh installation, gone with the run (its files were checked by the
// update code).
TreskRun RunTresk(const std::string& root, const std::string& soapUrl, const std::string& ini,
                  double timeoutSeconds) {
    const Installation install(root, soapUrl, ini);
    return RunIn(install, timeoutSeconds);
}

double RunCurl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "--noproxy", "*"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, Environment({}, {}));
    if (child.Reap(false).status != 0) Fail("curl failed");
    return SecondsSince(child.Started());
}

std::string Ini(int method) {
    return "[Download]\r\nMethod=" + std::to_string(method) + "\r\n";
}

constexpr uint64_t kBigSize = uint64_t{512} << 20;

// A release of one 512 MiB file in work/big-store.
void PublishBigFile(const std::string& work) {
    if (fs::space(work).available < 4 * kBigSize + (uint64_t{1} << 30)) {
        Fail("less than 3 GiB free in " + work);
    }
    if (fs::exists(work + "/big-store")) return;
    WriteLargeFile(work + "/big-src/program/groot.bin", 512);
    Publish(work + "/big-src", work + "/big-store");
    fs::remove_all(work + "/big-src");
}

bool BigFile(const std::string& work) {
    const uint64_t size = kBigSize;
    PublishBigFile(work);
    WriteFile(work + "/tiny-src/program/klein.txt", "klein");
    Publish(work + "/tiny-src", work + "/tiny-store");

    Service big(work + "/big-store");
    Service tiny(work + "/tiny-store");
    const std::string url = big.Url() + "/files/1/program/groot.bin";
    const std::string curlCopy = work + "/curl.bin";
    const std::string root = work + "/installation";
    auto curl = [&] {
        const double seconds = RunCurl({"-o", curlCopy, url});
        if (fs::file_size(curlCopy) != size) Fail("curl fetched a short file");
        fs::remove(curlCopy);
        return seconds;
    };
    auto tresk = [&](int method) {
        const TreskRun run = RunTresk(root, big.SoapUrl(), Ini(method), 300);
        // The installation is gone with the run; its file was checked by the update code.
        return run;
    };
    curl();  // the store's file is in the page cache from here on, for every contender
    std::vector<double> curlTimes, idleRss;
    std::vector<double> download[2], whole[2], rss[2];
    const int methods[2] = {0, 3};
    // Interleaved, and each round starts with another contender, so that none always
    // follows the same one (the writeback of the last 512 MiB, a neighbour's load).
    for (int round = 0; round < kBigRounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            const int who = (round + turn) % 3;
            if (who == 2) {
                curlTimes.push_back(curl());
                continue;
            }
            const TreskRun run = tresk(methods[who]);
            download[who].push_back(run.downloaded - run.downloadStart);
            whole[who].push_back(run.done);
            rss[who].push_back(static_cast<double>(run.maxRssKiB) / 1024);
        }
        idleRss.push_back(
            static_cast<double>(RunTresk(root, tiny.SoapUrl(), Ini(0), 60).maxRssKiB) / 1024);
    }
    const double mib = static_cast<double>(size) / (1 << 20);
    const double curlMedian = Median(curlTimes);
    const double idle = Median(idleRss);
    bool ok = true;
    std::printf("512 MiB file on loopback, medians of %d: curl -o %.2f s (%.0f MiB/s)\n",
                kBigRounds, curlMedian, mib / curlMedian);
    for (int m = 0; m < 2; ++m) {
        const double seconds = Median(download[m]);
        const double ratio = curlMedian / seconds;
        const double above = Median(rss[m]) - idle;
        std::printf(
            "  method %d: download phase %.2f s (%.0f MiB/s), throughput / curl %.2f "
            "(limit >= 0.95); whole run to the update code %.2f s\n",
            methods[m], seconds, mib / seconds, ratio, Median(whole[m]));
        std::printf(
            "  method %d: peak RSS %.1f MiB, idle run %.1f MiB, %.1f MiB above (limit <= 32)\n",
            methods[m], Median(rss[m]), idle, above);
        ok = ok && ratio >= 0.95 && above <= 32;
    }
    return ok;
}

// Another process writing to the disk the work folder lies on, for as long as it lives.
class DiskWriter {
public:
    explicit DiskWriter(const std::string& work)
        : file_(work + "/ballast"),
          child_({"/bin/dd", "if=/dev/zero", "of=" + file_, "bs=1M", "count=1024"},
                 Environment({}, {})) {
        // Under way before the contender starts.
        while (!fs::exists(file_) || fs::file_size(file_) < (uint64_t{64} << 20)) {
            if (SecondsSince(child_.Started()) > 30) Fail("dd does not write");
        }
    }
    ~DiskWriter() {
        child_.Reap(true);
        std::error_code ignored;
        fs::remove(file_, ignored);
    }

private:
    std::string file_;
    Child child_;
};

// Per-file medians of the many-files runs of one tresk setting, in milliseconds.
struct ManyTimes {
    double curl = 0;
    double session = 0;  // tresk from connecting to the update code
    double whole = 0;    // tresk from its start
    double downloading = 0;
    double processing = 0;
    // The session's time over curl's of the same round.
    double lowestRatio = 0;
    double medianRatio = 0;
};

// A release of count files of 10 KiB, fetched by curl over one connection and applied by
// tresk with each of the settings files, interleaved; with loaded, each contender runs
// while another process writes 1 GiB.
std::vector<ManyTimes> MeasureMany(const std::string& work, int count, int rounds, bool loaded,
                                   const std::vector<std::string>& inis = {""}) {
    const size_t size = 10 * 1024;
    const std::string tag = std::to_string(count);
    const std::string source = work + "/many-src-" + tag;
    const std::string store = work + "/many-store-" + tag;
    if (!fs::exists(store)) {
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/program/bestand%05d.bin", i);
            std::string bytes(size, '\0');
            for (size_t j = 0; j < size; ++j) bytes[j] = static_cast<char>(i * 31 + j * 7);
            WriteFile(source + name, bytes);
        }
        Publish(source, store);
        fs::remove_all(source);
    }
    Service service(store);
    const std::string into = work + "/curl-many";
    std::string config;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "bestand%05d.bin", i);
        config += "url = \"" + service.Url() + "/files/1/program/" + name + "\"\n";
        config += "output = \"" + into + "/" + name + "\"\n";
    }
    WriteFile(work + "/curl-many.cfg", config);
    auto curl = [&] {
        fs::remove_all(into);
        fs::create_directories(into);
        double seconds = 0;
        {
            std::optional<DiskWriter> writer;
            if (loaded) writer.emplace(work);
            seconds = RunCurl({"-K", work + "/curl-many.cfg"});
        }
        for (const auto& file : fs::directory_iterator(into)) {
            if (fs::file_size(file.path()) != size) Fail("curl fetched a short file");
        }
        return seconds;
    };
    curl();  // the store in the page cache for all
    struct Series {
        std::vector<double> session, whole, downloading, processing, ratio;
    };
    std::vector<double> curlTimes;
    std::vector<Series> series(inis.size());
    for (int round = 0; round < rounds; ++round) {
        curlTimes.push_back(curl());
        for (size_t i = 0; i < inis.size(); ++i) {
            std::optional<DiskWriter> writer;
            if (loaded) writer.emplace(work);
            const TreskRun run = RunTresk(work + "/installation", service.SoapUrl(), inis[i], 1200);
            writer.reset();
            series[i].session.push_back(run.done - run.connect);
            series[i].whole.push_back(run.done);
            series[i].downloading.push_back(run.processStart - run.downloadStart);
            series[i].processing.push_back(run.done - run.processStart);
            series[i].ratio.push_back((run.done - run.connect) / curlTimes.back());
        }
    }
    fs::remove_all(into);
    const double perFile = 1000.0 / count;
    std::vector<ManyTimes> times;
    for (const Series& s : series) {
        times.push_back({Median(curlTimes) * perFile, Median(s.session) * perFile,
                         Median(s.whole) * perFile, Median(s.downloading) * perFile,
                         Median(s.processing) * perFile,
                         *std::min_element(s.ratio.begin(), s.ratio.end()), Median(s.ratio)});
    }
    return times;
}

void PrintMany(const char* what, int count, const ManyTimes& t, int rounds = kRounds) {
    std::printf("%d files of 10 KiB%s, medians of %d: curl -K (one process) %.3f ms per file\n",
                count, what, rounds, t.curl);
    std::printf("  tresk from connecting to the update code %.3f ms per file, ratio to curl %.2f\n",
                t.session, t.session / t.curl);
    std::printf("  ratio of each round's session to its curl: lowest %.2f, median %.2f\n",
                t.lowestRatio, t.medianRatio);
    std::printf("  of which the download phase %.3f ms and the processing phase %.3f ms per file\n",
                t.downloading, t.processing);
    std::printf(
        "  tresk from its start (with the 1 s start countdown) %.3f ms per file, ratio %.2f\n",
        t.whole, t.whole / t.curl);
}

// Interleaved, the default settings (two transfers) and one transfer at a time.
bool ManyFiles(const std::string& work) {
    constexpr int kManyRounds = 5;
    const auto t =
        MeasureMany(work, 2000, kManyRounds, false, {"", "[Download]\r\nTransfers=1\r\n"});
    PrintMany("", 2000, t[0], kManyRounds);
    std::printf("  limit: ratio <= 1.50\n");
    PrintMany(" with Transfers=1", 2000, t[1], kManyRounds);
    return t[0].session / t[0].curl <= 1.5;
}

// The session's time for 8,000 files against that for 2,000: 4 x the files, at most
// 4.4 x the time (nothing in a run may grow with the files already done).
bool Growth(const std::string& work) {
    const ManyTimes small = MeasureMany(work, 2000, kRounds, false)[0];
    const ManyTimes large = MeasureMany(work, 8000, kRounds, false)[0];
    PrintMany("", 2000, small);
    PrintMany("", 8000, large);
    const double growth = large.session * 8000 / (small.session * 2000);
    std::printf("  session time 2,000 -> 8,000 files: %.2f x (limit <= 4.40)\n", growth);
    return growth <= 4.4;
}

bool LoadedDisk(const std::string& work) {
    const ManyTimes t = MeasureMany(work, 2000, kRounds, true)[0];
    PrintMany(" while dd writes 1 GiB to the same disk", 2000, t);
    std::printf("  limit: ratio <= 3.00\n");
    return t.session / t.curl <= 3.0;
}

// The bytes of groot.bin the service sent after the given offset of its request log.
uint64_t BytesServed(const std::string& requestLog, size_t from) {
    std::istringstream lines(ReadFile(requestLog).substr(from));
    uint64_t bytes = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string method, path;
        unsigned status = 0;
        uint64_t sent = 0;
        if (fields >> method >> path >> status >> sent &&
            path.find("groot.bin") != std::string::npos) {
            bytes += sent;
        }
    }
    return bytes;
}

// The lines of requests for groot.bin in the service's request log, once it holds at least
// count of them: the log is written in batches, and a request broken off by a killed
// session is logged when the service notices.
size_t GrootRequests(const std::string& requestLog, size_t count) {
    size_t lines = 0;
    for (int wait = 0; wait < 200; ++wait) {
        const std::string text = ReadFile(requestLog);
        lines = 0;
        for (size_t at = text.find("groot.bin"); at != std::string::npos;
             at = text.find("groot.bin", at + 1))
            ++lines;
        if (lines >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
}

// A session killed when 90% of the 512 MiB file has arrived, then the next session: what it
// fetches again of the file, as a share of it.
bool Resume(const std::string& work) {
    PublishBigFile(work);
    const std::string requestLog = work + "/requests.log";
    fs::remove(requestLog);
    Service big(work + "/big-store", requestLog);
    std::vector<double> shares;
    for (int round = 0; round < kRounds; ++round) {
        const Installation install(work + "/installation", big.SoapUrl(), Ini(3));
        const std::string part = install.Root() + "/tmp/ZRT/groot.bin.part";
        {
            auto child = install.Start();
            const uint64_t cut = kBigSize / 10 * 9;
            std::error_code missing;
            while (fs::file_size(part, missing) < cut || missing) {
                if (SecondsSince(child->Started()) > 300) Fail("the download did not get to 90%");
            }
            kill(child->Pid(), SIGKILL);
            child->Reap(false);
        }
        const size_t logged = GrootRequests(requestLog, 2 * static_cast<size_t>(round) + 1);
        const size_t before = ReadFile(requestLog).size();
        RunIn(install, 300);
        GrootRequests(requestLog, logged + 1);
        shares.push_back(static_cast<double>(BytesServed(requestLog, before)) / kBigSize);
    }
    const double share = Median(shares);
    std::printf(
        "512 MiB file, its session killed at 90%% of the download, medians of %d: the next "
        "session fetched %.1f%% of the file again (limit <= 15%%)\n",
        kRounds, share * 100);
    return share <= 0.15;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string work = (fs::temp_directory_path() / "tresk-update-bench").string();
    fs::remove_all(work);
    fs::create_directories(work);
    bool ok = true;
    try {
        if (only.empty() || only == "big") ok = BigFile(work) && ok;
        if (only.empty() || only == "many") ok = ManyFiles(work) && ok;
        if (only.empty() || only == "grow") ok = Growth(work) && ok;
        if (only.empty() || only == "loaded") ok = LoadedDisk(work) && ok;
        if (only.empty() || only == "resume") ok = Resume(work) && ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(work);
        return 2;
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
