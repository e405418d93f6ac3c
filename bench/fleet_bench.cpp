// The service for a whole customer base: getAppEx of a 50-file store to 50 kept-alive
// connections, requests per second of three instances on one PostgreSQL database behind
// the nginx site file, against one instance on its SQLite file (and one instance on
// PostgreSQL, to tell the database's share from nginx's). Rounds interleaved, medians of 5;
// on one machine the instances share its cores, so the figure shows the cost of the
// arrangement, not the gain of more machines.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "BenchPrograms.h"
#include "LoadClient.h"
#include "support/Loopback.h"
#include "support/PostgresServer.h"
#include "tools/fleet/SiteNginx.h"

namespace {

using namespace bench;

double RequestsPerSecond(int port, const std::string& request) {
    const LoadResult result = LoadClient(port, request, 50).Run(std::chrono::milliseconds(1500));
    if (result.failures > 0) Fail(std::to_string(result.failures) + " failed requests");
    return result.PerSecond();
}

int Port(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

}  // namespace

int main() {
    try {
        const std::string work =
            fs::temp_directory_path() / ("tresk-fleet-bench-" + std::to_string(getpid()));
        fs::create_directories(work + "/source/program");
        for (int i = 0; i < 50; ++i)
            WriteFile(work + "/source/program/bestand" + std::to_string(i) + ".dll",
                      "inhoud " + std::to_string(i));
        const std::string store = work + "/store";
        Publish(work + "/source", store);

        tresk::test::PostgresServer postgres;
        postgres.Sql("postgres", std::string("CREATE DATABASE fleet OWNER ") +
                                     tresk::test::PostgresServer::kUser);
        const std::string url = postgres.Url("fleet");
        Child record({TRESKCTL_PATH, "record", "--store", store, "--database", url},
                     Environment({}, {}));
        if (record.Reap(false).status != 0) Fail("treskctl record failed");

        Service alone(store);
        Service onPostgres(store, work + "/single.err", {"--database", url});
        const std::vector<int> ports = {tresk::test::FreeLoopbackPort(),
                                        tresk::test::FreeLoopbackPort(),
                                        tresk::test::FreeLoopbackPort()};
        tresk::test::SiteNginx site(ports, store);
        std::vector<std::unique_ptr<Service>> instances;
        for (int port : ports) {
            instances.push_back(std::make_unique<Service>(
                store, "/dev/null",
                std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port),
                                         "--database", url, "--public-url", site.Url()}));
        }

        const std::string post = GetAppExRequest();
        std::vector<double> sqlite, single, three;
        for (int round = 0; round < 5; ++round) {
            sqlite.push_back(RequestsPerSecond(Port(alone.Url()), post));
            single.push_back(RequestsPerSecond(Port(onPostgres.Url()), post));
            three.push_back(RequestsPerSecond(site.Port(), post));
        }
        std::printf(
            "getAppEx, 50 files, 50 connections, medians of 5 (requests/s): one instance on "
            "SQLite %.0f; one on PostgreSQL %.0f (%.2f x); three on PostgreSQL behind nginx %.0f "
            "(%.2f x)\n",
            Median(sqlite), Median(single), Median(single) / Median(sqlite), Median(three),
            Median(three) / Median(sqlite));
        // Whether the database kept up: a writer that falls behind drops calls and says so.
        const std::string said = ReadFile(work + "/single.err");
        size_t dropped = 0;
        for (size_t at = said.find("calls not recorded"); at != std::string::npos;
             at = said.find("calls not recorded", at + 1))
            ++dropped;
        std::printf("reports of calls not recorded by the instance on PostgreSQL: %zu\n", dropped);
        std::printf("load average: %s", ReadFile("/proc/loadavg").c_str());
        instances.clear();
        fs::remove_all(work);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_fleet: %s\n", e.what());
        return 1;
    }
}
