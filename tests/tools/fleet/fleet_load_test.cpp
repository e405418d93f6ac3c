// A site's service as README sets it up for a whole customer base: three instances on one
// PostgreSQL database behind the nginx site file, 200 workstations updating through it
// while one instance fails (SIGKILL) and comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "FleetFixture.h"
#include "ServiceTestSupport.h"
#include "SiteNginx.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/OutcomeText.h"
#include "core/service/u_TreskInterface.h"
#include "support/Loopback.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;

constexpr int kWorkstations = 200;
constexpr const char* kToken = "fleet-admin-token-0123456789";

// One workstation's session as the updater makes it: its calls through nginx, every file
// of the answer fetched and checked by size, and its outcome. Returns what went wrong.
std::string UpdateWorkstation(const std::string& siteUrl, int number, int32_t& reached) {
    const std::string host = "ws-" + std::to_string(1000 + number);
    const std::string licence = "ZRT-" + std::to_string(number % 10);
    try {
        auto client = GetITreskWebservice(siteUrl + "/soap/ITreskWebservice");
        client->initEx(licence, "ZRT", 0);
        TUpdateDefinities set;
        set.LoadFromXML(client->getAppEx(licence, "ZRT", 0));
        const TApplicationItem& app = set.Applicaties().Items(0);
        int files = 0;
        for (int p = 0; p < app.Packages().Count(); ++p) {
            const TFileCollection& bestanden = app.Packages().Items(p).Bestanden();
            for (int f = 0; f < bestanden.Count(); ++f) {
                const TFileItem& item = bestanden.Items(f);
                const test::HttpResult file = test::Http(item.SourceURL() + "/" + item.Filename());
                if (file.status != 200 || file.body.size() != static_cast<size_t>(item.Filesize()))
                    return host + ": " + item.Filename() + " came as " +
                           std::to_string(file.status);
                ++files;
            }
        }
        TOutcome outcome;
        outcome.host = host;
        outcome.end = "completed";
        outcome.code = 0;
        outcome.index = app.VersionIndex();
        outcome.files = files;
        client->log(licence, "ZRT", WriteOutcome(outcome));
        reached = app.VersionIndex();
        return "";
    } catch (const std::exception& e) {
        return host + ": " + e.what();
    }
}

TEST_F(FleetOnPostgres, WorkstationsNoticeNothingWhenAnInstanceFails) {
    const std::string url = FreshDatabase();
    test::ScopedProgramFolder program;
    test::TempDir source;
    for (const std::string version : {"1", "2"}) {
        test::WriteTree(source.path(), {{"program/app.exe", "versie " + version},
                                        {"program/lib/v" + version + ".dll", "lib " + version},
                                        {"data/tabel.dat", "gegevens " + version}});
        ASSERT_EQ(test::Publish(source.path(), store_.path(),
                                {"--activate", "20000101", "--database", url})
                      .exitCode,
                  0);
    }
    const std::vector<int> ports = {test::FreeLoopbackPort(), test::FreeLoopbackPort(),
                                    test::FreeLoopbackPort()};
    test::SiteNginx site(ports, store_.path());
    const int adminPort = test::FreeLoopbackPort();
    test::WriteFileBytes(store_.file("../admin.token"), kToken);
    auto start = [&](size_t i) {
        std::vector<std::string> args = {"--listen",     "127.0.0.1:" + std::to_string(ports[i]),
                                         "--database",   url,
                                         "--public-url", site.Url()};
        if (i == 0) {
            args.insert(args.end(), {"--admin-listen", "127.0.0.1:" + std::to_string(adminPort),
                                     "--admin-token-file", store_.file("../admin.token")});
        }
        return std::make_unique<test::ServiceProcess>(store_.path(), args);
    };
    std::vector<std::unique_ptr<test::ServiceProcess>> instances;
    for (size_t i = 0; i < ports.size(); ++i) instances.push_back(start(i));

    std::atomic<int> next{0}, done{0};
    std::vector<int32_t> reached(kWorkstations, 0);
    std::vector<int> failed;  // the workstations whose session failed
    std::vector<std::string> failures;
    std::mutex failuresMutex;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (int n = next++; n < kWorkstations; n = next++) {
                const std::string failure = UpdateWorkstation(site.Url(), n, reached[n]);
                if (!failure.empty()) {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failed.push_back(n);
                    failures.push_back(failure);
                }
                ++done;
            }
        });
    }
    // The second instance fails a third of the way through and is back at two thirds.
    auto waitFor = [&](int count) {
        while (done < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    waitFor(kWorkstations / 3);
    instances[1]->Kill();
    waitFor(2 * kWorkstations / 3);
    instances[1] = start(1);
    for (auto& worker : workers) worker.join();

    // nginx gives a call to the next instance as long as nothing of its answer has gone to
    // the workstation. An answer the failing instance had begun to send is cut short: that
    // session fails (at most one per worker, each having one call in flight), and the
    // workstation's next session, which here follows at once, succeeds.
    EXPECT_LE(failures.size(), 8u);
    for (const std::string& failure : failures)
        EXPECT_THAT(failure, HasSubstr("transfer closed with"));
    for (int n : failed) {
        SCOPED_TRACE("the next session of workstation " + std::to_string(n));
        EXPECT_EQ(UpdateWorkstation(site.Url(), n, reached[n]), "");
    }
    EXPECT_THAT(reached, ::testing::Each(2));

    // Every workstation on the status page, with its outcome (a bound against hanging).
    const std::string statusUrl = "http://127.0.0.1:" + std::to_string(adminPort) + "/status";
    std::string page;
    std::vector<std::string> missing;
    for (int attempt = 0; attempt < 200; ++attempt) {
        page = test::Http(statusUrl,
                          test::WithHeaders({std::string("Authorization: Bearer ") + kToken}))
                   .body;
        missing.clear();
        for (int n = 0; n < kWorkstations; ++n) {
            const std::string host = "ws-" + std::to_string(1000 + n);
            if (page.find(host) == std::string::npos) missing.push_back(host);
        }
        if (missing.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_THAT(missing, ::testing::IsEmpty());
    EXPECT_THAT(page, HasSubstr("completed"));
}

}  // namespace
}  // namespace tresk
