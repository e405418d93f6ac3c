// Whole update runs of tresk on the console against tresk-service on loopback, beside curl
// fetching the same files from the same service, measured in one run and printed with their
// medians and ratios:
// - one 512 MiB file with download method 0 and method 3: the download phase's throughput
//   against `curl -o` (limit >= 0.9 x), and the run's peak RSS against that of a run whose
//   release holds one tiny file (limit: at most 32 MiB above);
// - 2,000 files of 10 KiB: the time per file against one curl process fetching the same
//   2,000 URLs (limit <= 2 x).
// `bench_update big` or `bench_update many` runs one of the two. Exits 1 when a limit is missed.
#include <cstdio>
#include <string>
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

// One update run in a fresh installation, up to its update code; SIGTERM then ends the
// close countdown.
TreskRun RunTresk(const std::string& root, const std::string& soapUrl, const std::string& ini,
                  double timeoutSeconds) {
    Installation install(root, soapUrl, ini);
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

bool BigFile(const std::string& work) {
    const uint64_t size = uint64_t{512} << 20;
    if (fs::space(work).available < 4 * size + (uint64_t{1} << 30)) {
        Fail("less than 3 GiB free in " + work);
    }
    {
        fs::create_directories(work + "/big-src/program");
        std::ofstream out(work + "/big-src/program/groot.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (int i = 0; i < 512; ++i) {
            for (size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>(j * 7 + i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    Publish(work + "/big-src", work + "/big-store");
    fs::remove_all(work + "/big-src");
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
            "(limit >= 0.90); whole run to the update code %.2f s\n",
            methods[m], seconds, mib / seconds, ratio, Median(whole[m]));
        std::printf(
            "  method %d: peak RSS %.1f MiB, idle run %.1f MiB, %.1f MiB above (limit <= 32)\n",
            methods[m], Median(rss[m]), idle, above);
        ok = ok && ratio >= 0.9 && above <= 32;
    }
    return ok;
}

bool ManyFiles(const std::string& work) {
    const int count = 2000;
    const size_t size = 10 * 1024;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/many-src/program/bestand%04d.bin", i);
        std::string bytes(size, '\0');
        for (size_t j = 0; j < size; ++j) bytes[j] = static_cast<char>(i * 31 + j * 7);
        WriteFile(work + name, bytes);
    }
    Publish(work + "/many-src", work + "/many-store");
    Service service(work + "/many-store");
    const std::string into = work + "/curl-many";
    std::string config;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "bestand%04d.bin", i);
        config += "url = \"" + service.Url() + "/files/1/program/" + name + "\"\n";
        config += "output = \"" + into + "/" + name + "\"\n";
    }
    WriteFile(work + "/curl-many.cfg", config);
    auto curl = [&] {
        fs::remove_all(into);
        fs::create_directories(into);
        const double seconds = RunCurl({"-K", work + "/curl-many.cfg"});
        for (const auto& file : fs::directory_iterator(into)) {
            if (fs::file_size(file.path()) != size) Fail("curl fetched a short file");
        }
        return seconds;
    };
    curl();  // the store in the page cache for both
    std::vector<double> curlTimes, session, whole, downloading, processing;
    for (int round = 0; round < kRounds; ++round) {
        curlTimes.push_back(curl());
        const TreskRun run = RunTresk(work + "/installation", service.SoapUrl(), "", 600);
        session.push_back(run.done - run.connect);
        whole.push_back(run.done);
        downloading.push_back(run.processStart - run.downloadStart);
        processing.push_back(run.done - run.processStart);
    }
    fs::remove_all(into);
    const double perCurl = Median(curlTimes) / count * 1000;
    const double perSession = Median(session) / count * 1000;
    const double perWhole = Median(whole) / count * 1000;
    std::printf("2,000 files of 10 KiB, medians of %d: curl -K (one process) %.2f ms per file\n",
                kRounds, perCurl);
    std::printf(
        "  tresk from connecting to the update code %.2f ms per file, ratio to curl %.2f "
        "(limit <= 2.00)\n",
        perSession, perSession / perCurl);
    std::printf("  of which the download phase %.2f ms and the processing phase %.2f ms per file\n",
                Median(downloading) / count * 1000, Median(processing) / count * 1000);
    std::printf(
        "  tresk from its start (with the 1 s start countdown) %.2f ms per file, ratio %.2f\n",
        perWhole, perWhole / perCurl);
    return perSession / perCurl <= 2.0;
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(work);
        return 2;
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
