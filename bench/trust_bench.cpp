// What verifying signed releases costs a whole update: the same release published signed
// and unsigned, tresk with the publisher's key pinned against tresk without one, rounds
// interleaved, medians and their ratio printed:
// - 2,000 files of 10 KiB: the session from connecting to the update code (limit: signed
//   at most 1.05 x unsigned);
// - one 512 MiB file: the download phase (limit 1.05 x; the SHA-256 is taken while the
//   bytes arrive, so no second pass over the file).
// `bench_trust many` or `bench_trust big` runs one of the two. Exits 1 when a limit is missed.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchPrograms.h"

namespace {

using namespace bench;

constexpr int kRounds = 5;

struct Stores {
    std::string unsignedStore;
    std::string signedStore;
    std::string publicKey;
};

void PublishInto(const std::string& source, const std::string& store,
                 const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {TRESKCTL_PATH, "publish",    source,    "--store",
                                     store,         "--activate", "20000101"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Child run(argv, Environment({}, {}));
    if (run.Reap(false).status != 0) Fail("treskctl publish failed for " + store);
}

// The source published twice: plainly and signed by a fresh key.
Stores PublishBoth(const std::string& work, const std::string& source) {
    Stores stores{work + "/unsigned-store", work + "/signed-store", work + "/keys/release.pub"};
    Child keygen({TRESKCTL_PATH, "keygen", work + "/keys"}, Environment({}, {}));
    if (keygen.Reap(false).status != 0) Fail("treskctl keygen failed");
    PublishInto(source, stores.unsignedStore, {});
    PublishInto(source, stores.signedStore, {"--key", work + "/keys/release.key"});
    fs::remove_all(source);
    return stores;
}

struct Timing {
    double session = 0;   // connecting to the update code
    double download = 0;  // the first package's download line to its first file done
};

Timing RunTresk(const std::string& root, const std::string& soapUrl, const std::string& pinned) {
    Installation install(root, soapUrl);
    if (!pinned.empty()) fs::copy_file(pinned, install.Program() + "release.pub");
    auto child = install.Start();
    auto wait = [&](const std::string& text) {
        const auto at = child->WaitForOutput(text, 600);
        if (!at) Fail("tresk did not write \"" + text + "\":\n" + child->Output());
        return *at;
    };
    const double connect = wait("Bezig met verbinden");
    const double downloadStart = wait("Downloaden van");
    const double downloaded = wait(", voltooid..");
    const double done = wait("Tresk Update code: [");
    if (!child->WaitForOutput("Tresk Update code: [0000]", 5)) {
        Fail("the update failed:\n" + child->Output());
    }
    child->Reap(true);
    return {done - connect, downloaded - downloadStart};
}

// Unsigned and signed runs taking turns; returns signed over unsigned of the measure.
double Compare(const std::string& work, const Stores& stores, const char* what,
               double Timing::*measure) {
    Service plain(stores.unsignedStore);
    Service signed_(stores.signedStore);
    std::vector<double> times[2];
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int who = (round + turn) % 2;
            const Timing run =
                who == 0 ? RunTresk(work + "/installation", plain.SoapUrl(), "")
                         : RunTresk(work + "/installation", signed_.SoapUrl(), stores.publicKey);
            times[who].push_back(run.*measure);
        }
    }
    const double ratio = Median(times[1]) / Median(times[0]);
    std::printf(
        "  %s, medians of %d: unsigned %.3f s, signed and verified %.3f s, ratio %.3f "
        "(limit <= 1.05)\n",
        what, kRounds, Median(times[0]), Median(times[1]), ratio);
    return ratio;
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
    const Stores stores = PublishBoth(work, work + "/many-src");
    std::printf("2,000 files of 10 KiB\n");
    return Compare(work, stores, "session", &Timing::session) <= 1.05;
}

bool BigFile(const std::string& work) {
    const uint64_t size = uint64_t{512} << 20;
    if (fs::space(work).available < 5 * size + (uint64_t{1} << 30)) {
        Fail("less than 3.5 GiB free in " + work);
    }
    WriteLargeFile(work + "/big-src/program/groot.bin", 512);
    const Stores stores = PublishBoth(work, work + "/big-src");
    std::printf("one file of 512 MiB\n");
    return Compare(work, stores, "download phase", &Timing::download) <= 1.05;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string work = (fs::temp_directory_path() / "tresk-trust-bench").string();
    bool ok = true;
    try {
        for (const std::string part : {"many", "big"}) {
            if (!only.empty() && only != part) continue;
            fs::remove_all(work);
            fs::create_directories(work);
            ok = (part == "many" ? ManyFiles(work) : BigFile(work)) && ok;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(work);
        return 2;
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
