// tresk-service against its yardsticks, measured in one run and printed as ratios:
// - a 512 MiB file to libcurl on loopback, against nginx serving the same file (limit:
//   throughput >= 1.0 x nginx, median of interleaved rounds);
// - a 10 KiB file to 50 kept-alive connections, requests per second against nginx (>= 1.0);
// - getAppEx of a 50-file store to 50 connections, against nginx serving the same answer
//   as a static file (>= 0.5);
// - getAppEx for a store of 20,000 files, the first answer once the service has listened
//   for a second, against the updater reading that answer and against a later answer
//   (both <= 2).
// Exits 1 when a ratio misses its limit.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/SoapEnvelope.h"
#include "core/service/u_TreskInterface.h"
#include "platform/Curl.h"
#include "platform/Program.h"
#include "store/Release.h"
#include "store/StorePaths.h"

// Declared here so that posix_spawn can hand the benchmark's own environment to each program it
// starts.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Wall time of one call to work, in seconds, taken on the steady clock so clock adjustments cannot
// change it.
double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of runs calls, e.g. runs 5 with times 0.12, 0.10, 0.11, 0.10, 0.13 gives 0.10; with
// runs at zero or below the starting 1e9 comes back.
double Best(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
    return best;
}

// Asks the kernel for a free loopback port by binding to port 0, reads the chosen number back with
// getsockname, then closes the socket so a server started later can bind that port.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialisation leaves sin_port at 0, which is what makes bind pick any free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A program of the benchmark's, stopped with SIGTERM at the end.
class Process {
public:
    // argv[0] must be a path because posix_spawn, unlike posix_spawnp, does not search PATH;
    // standard output goes to log, truncated first, and standard error to /dev/null; when spawning
    // fails pid_ is -1 and the destructor does nothing.
    Process(const std::vector<std::string>& argv, const std::string& log) {
        std::vector<char*> args;
        // posix_spawn takes char* const[]; the pointers stay valid because the strings in argv
        // outlive the call.
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Sends SIGTERM and waits for the child, so its port is released before the benchmark goes on;
    // locals are destroyed in reverse order, so at the end of main or any early return the
    // 20,000-file service stops first and the first service last.
    ~Process() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // waitpid with WNOHANG returns 0 only while the child is still alive; a call that sees it
    // exited also reaps it.
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// libcurl write callback: adds the bytes to the uint64_t behind total and returns the full count,
// since returning less makes libcurl abort the transfer.
size_t Discard(char*, size_t size, size_t count, void* total) {
    *static_cast<uint64_t*>(total) += size * count;
    return size * count;
}

// Returns the number of body bytes only when the transfer finished and the status was 200; a curl
// error or any other status gives 0, which fetch treats as an incomplete download.
uint64_t Download(const std::string& url) {
    uint64_t total = 0;
    tresk::platform::CurlEasy curl = tresk::platform::NewCurlEasy();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // An empty proxy string switches off any proxy taken from the environment, so requests go
    // straight to loopback.
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, so no signal handler is needed while timing.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
    long status = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    }
    return status == 200 ? total : 0;
}

// Takes the values by copy so sorting leaves the caller's order alone; an odd count gives the
// middle value, e.g. {3,1,2} gives 2, an even count the mean of the two middle ones, e.g.
// {4,1,3,2} gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Requests per second of the service against nginx, 50 connections, rounds interleaved.
double RequestRatio(int servicePort, const std::string& serviceRequest, int nginxPort,
                    const std::string& nginxRequest, const char* what) {
    // Five rounds, each timing the service and then nginx for 1.5 s with 50 connections, so both
    // face the same machine state; the result is service requests/s over nginx requests/s, so
    // above 1 means the service is faster.
    std::vector<double> service, nginx;
    for (int round = 0; round < 5; ++round) {
        const auto run = [](int port, const std::string& request) {
            const bench::LoadResult result =
                bench::LoadClient(port, request, 50).Run(std::chrono::milliseconds(1500));
            // A single failed request ends the whole benchmark with 1, so a rate is never counted
            // over wrong answers.
            if (result.failures > 0) {
                std::fprintf(stderr, "%llu failed requests to port %d\n",
                             static_cast<unsigned long long>(result.failures), port);
                std::exit(1);
            }
            return result.PerSecond();
        };
        service.push_back(run(servicePort, serviceRequest));
        nginx.push_back(run(nginxPort, nginxRequest));
    }
    const double ratio = Median(service) / Median(nginx);
    std::printf(
        "%s, 50 connections, medians of 5: tresk-service %.0f requests/s, nginx %.0f, "
        "ratio %.2f\n",
        what, Median(service), Median(nginx), ratio);
    return ratio;
}

// The body of a POST's answer.
std::string Post(int port, const std::string& body) {
    // Posts body to the SOAP path and returns whatever answer body arrived; the result of
    // curl_easy_perform is not checked, so a failed transfer returns only the bytes received,
    // possibly none.
    std::string answer;
    tresk::platform::CurlEasy curl = tresk::platform::NewCurlEasy();
    curl_easy_setopt(
        curl.get(), CURLOPT_URL,
        ("http://127.0.0.1:" + std::to_string(port) + "/soap/ITreskWebservice").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    // libcurl does not copy POSTFIELDS data, so body must live until curl_easy_perform returns,
    // which it does as a parameter held for the whole call.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
            static_cast<std::string*>(into)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl.get());
    return answer;
}

bool WaitForPort(int port) {
    // Up to 500 tries 10 ms apart, about 5 s, with a fresh socket each try because a socket whose
    // connect failed is not reused.
    for (int i = 0; i < 500; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// tresk-service says on standard output when it takes calls.
bool WaitForListening(const std::string& log) {
    // Rereads the whole log on each of up to 500 tries 10 ms apart; the service's standard output
    // reaches this file through the redirection in Process.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("listening on") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A release of the store written directly: the service reads records, whoever wrote them.
void WriteRelease(const tresk::store::TStorePaths& paths, tresk::store::TRelease release,
                  const std::function<void(const std::string& file, size_t i)>& fill) {
    // release is taken by value, so the sizes and CRCs measured here go only into this copy and
    // its record, not into the caller's release; each entry's file is written by fill, then its
    // size and CRC are read back from disk.
    for (size_t i = 0; i < release.entries.size(); ++i) {
        auto& entry = release.entries[i];
        const std::string file = paths.EntryFile(release.index, entry);
        fs::create_directories(fs::path(file).parent_path());
        fill(file, i);
        // The 512 MiB file is 536,870,912 bytes, below the int32_t maximum of 2,147,483,647.
        entry.size = static_cast<int32_t>(fs::file_size(file));
        entry.crc = tresk::ReadFileCRC(file);
    }
    // The record is written after every file exists, so it lists the measured size and CRC of each
    // one.
    std::ofstream(paths.ReleaseRecord(release.index)) << tresk::store::WriteReleaseRecord(release);
}

}  // namespace

int main() {
    // Leftovers of an earlier run are removed first so that old stores and logs cannot mix with
    // this run.
    const std::string work = (fs::temp_directory_path() / "tresk-service-bench").string();
    fs::remove_all(work);
    fs::create_directories(work + "/nginx");
    tresk::platform::SetProgramPathOverride(work + "/tresk");  // no ProxySetting.ini
    bool ok = true;

    // 1. One 512 MiB file.
    const tresk::store::TStorePaths big(work + "/big");
    tresk::store::TRelease bigRelease;
    bigRelease.index = 1;
    bigRelease.activate = "20000101";
    bigRelease.entries.push_back(
        {tresk::store::TEntryKind::Change, tresk::store::TArea::Data, "groot.bin", 0, 0, "", {}});
    bigRelease.entries.push_back(
        {tresk::store::TEntryKind::Change, tresk::store::TArea::Data, "klein.bin", 0, 0, "", {}});
    // i tells the two entries apart: entry 1 is klein.bin with 10 KiB of 'k' (10,240 bytes), entry
    // 0 is groot.bin with 512 blocks of 1 MiB, matching size below.
    WriteRelease(big, bigRelease, [](const std::string& file, size_t i) {
        std::ofstream out(file, std::ios::binary);
        if (i == 1) {
            out << std::string(10 * 1024, 'k');
            return;
        }
        std::vector<char> block(1 << 20);
        // The pattern varies within and between 4 KiB pages, e.g. byte 4096 is 4096*7+1 = 28,673,
        // of which the char keeps the low 8 bits, 1.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);
        for (int i = 0; i < 512; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    });
    const int servicePort = FreePort();
    Process service({TRESK_SERVICE_PATH, "--store", big.Root(), "--listen",
                     "127.0.0.1:" + std::to_string(servicePort)},
                    work + "/service.out");
    const int nginxPort = FreePort();
    {
        // daemon off keeps the nginx master as the spawned process, so Process's SIGTERM stops it;
        // the temp paths keep nginx inside the work directory; the regex location maps
        // /files/1/data/groot.bin to Releases()/1/files/data/groot.bin, the same URLs the service
        // answers; answer.xml is written only in part 3, which works because nginx opens aliased
        // files per request.
        std::ofstream conf(work + "/nginx/nginx.conf");
        conf << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes auto;\n"
             << "pid " << work << "/nginx/nginx.pid;\nerror_log " << work << "/nginx/error.log;\n"
             << "events { worker_connections 1024; }\nhttp {\n access_log off;\n sendfile on;\n"
             << " client_body_temp_path " << work << "/nginx;\n proxy_temp_path " << work
             << "/nginx;\n"
             << " fastcgi_temp_path " << work << "/nginx;\n uwsgi_temp_path " << work << "/nginx;\n"
             << " scgi_temp_path " << work << "/nginx;\n server {\n  listen 127.0.0.1:" << nginxPort
             << ";\n  location ~ ^/files/([0-9]+)/(.+)$ { alias " << big.Releases()
             << "/$1/files/$2; }\n  location = /answer.xml { alias " << work
             << "/answer.xml; }\n }\n}\n";
    }
    Process nginx({"/usr/sbin/nginx", "-p", work + "/nginx", "-c", work + "/nginx/nginx.conf"},
                  work + "/nginx.out");
    // The service counts as ready once it logged its listening line, nginx once its port accepts a
    // connection.
    if (!WaitForListening(work + "/service.out") || !WaitForPort(nginxPort)) {
        std::fprintf(stderr, "tresk-service or nginx did not start\n");
        return 1;
    }
    const std::string path = "/files/1/data/groot.bin";
    const uint64_t size = uint64_t{512} << 20;
    // Any download other than the full 512 MiB ends the benchmark with 1, so a short transfer
    // cannot look fast.
    auto fetch = [&](int port) {
        if (Download("http://127.0.0.1:" + std::to_string(port) + path) != size) {
            std::fprintf(stderr, "incomplete download from port %d\n", port);
            std::exit(1);
        }
    };
    // These first two downloads are not timed.
    fetch(servicePort);  // both from the page cache from here on
    fetch(nginxPort);
    std::vector<double> serviceTimes, nginxTimes;
    for (int round = 0; round < 5; ++round) {  // interleaved, so both meet the same machine
        serviceTimes.push_back(Seconds([&] { fetch(servicePort); }));
        nginxTimes.push_back(Seconds([&] { fetch(nginxPort); }));
    }
    const double mib = static_cast<double>(size) / (1 << 20);
    // Time of nginx over time of the service equals service throughput over nginx throughput, e.g.
    // nginx 0.50 s and service 0.40 s gives 1.25, which passes.
    const double throughputRatio = Median(nginxTimes) / Median(serviceTimes);
    std::printf(
        "512 MiB file, medians of 5: tresk-service %.0f MiB/s, nginx %.0f MiB/s, ratio %.2f "
        "(limit >= 1.00)\n",
        mib / Median(serviceTimes), mib / Median(nginxTimes), throughputRatio);
    // Once a check fails ok stays false, but the later parts still run and print their numbers.
    ok = ok && throughputRatio >= 1.0;

    // 2. A 10 KiB file to 50 connections.
    const std::string small = "GET /files/1/data/klein.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const double smallRatio = RequestRatio(servicePort, small, nginxPort, small, "10 KiB file");
    ok = ok && smallRatio >= 1.0;

    // 3. getAppEx of a small store to 50 connections, and the same answer from nginx.
    const tresk::store::TStorePaths fifty(work + "/fifty");
    tresk::store::TRelease fiftyRelease;
    fiftyRelease.index = 1;
    fiftyRelease.activate = "20000101";
    // 50 Program entries with ffOverwrite, whose contents "inhoud 0" to "inhoud 49" differ.
    for (int i = 0; i < 50; ++i) {
        fiftyRelease.entries.push_back({tresk::store::TEntryKind::Change,
                                        tresk::store::TArea::Program,
                                        "bestand" + std::to_string(i) + ".dll",
                                        0,
                                        0,
                                        "",
                                        {tresk::TFileFlag::ffOverwrite}});
    }
    WriteRelease(fifty, fiftyRelease,
                 [](const std::string& file, size_t i) { std::ofstream(file) << "inhoud " << i; });
    const int fiftyPort = FreePort();
    Process fiftyService({TRESK_SERVICE_PATH, "--store", fifty.Root(), "--listen",
                          "127.0.0.1:" + std::to_string(fiftyPort)},
                         work + "/fifty.out");
    if (!WaitForListening(work + "/fifty.out")) return 1;
    // This envelope is posted once to capture the answer nginx will serve; the load itself uses
    // the request from bench::GetAppExRequest.
    const std::string call =
        tresk::BuildSoapRequest("getAppEx", {{"aLicentie", "xsd:string", "ZRT-1"},
                                             {"aPrefix", "xsd:string", "ZRT"},
                                             {"aVersieIndex", "xsd:int", "0"}});
    const std::string post = bench::GetAppExRequest();
    // Saving the service's own answer as answer.xml makes nginx send the same bytes as the
    // service.
    std::ofstream(work + "/answer.xml") << Post(fiftyPort, call);
    const std::string get = "GET /answer.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const double answerRatio = RequestRatio(fiftyPort, post, nginxPort, get, "getAppEx, 50 files");
    // The limit here is half nginx's rate, since the service builds its answer and nginx only
    // serves a file.
    ok = ok && answerRatio >= 0.5;

    // 2. A store of 20,000 files.
    const tresk::store::TStorePaths many(work + "/many");
    tresk::store::TRelease manyRelease;
    manyRelease.index = 1;
    manyRelease.activate = "20000101";
    manyRelease.description = "Twintigduizend bestanden";
    for (int i = 0; i < 20000; ++i) {
        char name[64];
        // 200 files per directory: i/200 gives map000 to map099, e.g. i 12345 gives
        // map061/bestand12345.dll.
        std::snprintf(name, sizeof name, "map%03d/bestand%05d.dll", i / 200, i);
        manyRelease.entries.push_back({tresk::store::TEntryKind::Change,
                                       tresk::store::TArea::Program,
                                       name,
                                       0,
                                       0,
                                       "",
                                       {tresk::TFileFlag::ffOverwrite}});
    }
    WriteRelease(many, manyRelease,
                 [](const std::string& file, size_t i) { std::ofstream(file) << "inhoud " << i; });
    const int manyPort = FreePort();
    Process manyService({TRESK_SERVICE_PATH, "--store", many.Root(), "--listen",
                         "127.0.0.1:" + std::to_string(manyPort)},
                        work + "/many.out");
    if (!WaitForListening(work + "/many.out")) return 1;
    // Installations call whenever they like; a second after its start is early.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto client = tresk::GetITreskWebservice("http://127.0.0.1:" + std::to_string(manyPort) +
                                             "/soap/ITreskWebservice");
    std::string answer;
    // The service's answers as the exchange alone, without the client's own parsing of the
    // envelope (whose first run pays for fresh memory in the benchmark's own process).
    const std::string request =
        tresk::BuildSoapRequest("getAppEx", {{"aLicentie", "xsd:string", "ZRT-1"},
                                             {"aPrefix", "xsd:string", "ZRT"},
                                             {"aVersieIndex", "xsd:int", "0"}});
    auto exchange = [&] {
        uint64_t total = 0;
        tresk::platform::CurlEasy curl = tresk::platform::NewCurlEasy();
        curl_easy_setopt(
            curl.get(), CURLOPT_URL,
            ("http://127.0.0.1:" + std::to_string(manyPort) + "/soap/ITreskWebservice").c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
        curl_easy_perform(curl.get());
    };
    // cold is the very first getAppEx this service answers; it must come before the warm runs,
    // which measure the best of five later answers.
    const double cold = Seconds(exchange);
    const double warm = Best(5, exchange);
    // Besides timing full client calls, this fills answer, which the parsing below needs, so it
    // must run before read.
    const double whole = Best(5, [&] { answer = client->getAppEx("ZRT-1", "ZRT", 0); });
    int files = 0;
    // The updater's side: the best of five parses of the same answer into a TUpdateDefinities.
    const double read = Best(5, [&] {
        tresk::TUpdateDefinities set;
        set.LoadFromXML(answer);
        files = set.Applicaties().Items(0).FileCount();
    });
    // A count other than 20,000 means the timed answers were incomplete, so the run fails with 1.
    if (files != 20000) {
        std::fprintf(stderr, "the answer holds %d files\n", files);
        return 1;
    }
    std::printf(
        "getAppEx, 20,000 files (%.1f MiB): first answer %.1f ms, later answers %.1f ms (the "
        "exchange alone); a whole client call %.1f ms; the updater's read %.1f ms\n",
        static_cast<double>(answer.size()) / (1 << 20), cold * 1000, warm * 1000, whole * 1000,
        read * 1000);
    std::printf("  first / read %.2f, first / later %.2f (limits <= 2.00)\n", cold / read,
                cold / warm);
    // Both ratios must be at most 2, e.g. cold 300 ms against read 200 ms gives 1.5, which passes.
    ok = ok && cold / read <= 2.0 && cold / warm <= 2.0;
    // Only a run that gets this far removes its work directory; early returns leave it until the
    // next start clears it.
    fs::remove_all(work);
    return ok ? 0 : 1;
}
