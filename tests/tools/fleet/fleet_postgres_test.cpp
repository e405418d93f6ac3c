// The service's state on PostgreSQL: the same fleet read from either database, the schema
// the service makes and refuses, calls kept while the server is away, the record of
// published releases, and several instances on one database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "FleetFixture.h"
#include "ServiceTestSupport.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/u_TreskInterface.h"
#include "store/ContactLog.h"
#include "store/FleetDatabase.h"
#include "store/Postgres.h"
#include "store/RecordReleases.h"
#include "store/ReleaseCatalog.h"
#include "support/Loopback.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using test::PostgresServer;
using test::ServiceProcess;
using ::testing::HasSubstr;

std::string Describe(const std::vector<store::TLicenceContact>& contacts) {
    std::ostringstream text;
    for (const auto& c : contacts) {
        text << c.licence << " " << c.lastContact << " " << c.reportedIndex.value_or(-1) << " "
             << c.offeredIndex.value_or(-1) << "\n";
    }
    return text.str();
}

std::string Describe(const std::vector<store::TWorkstation>& workstations) {
    std::ostringstream text;
    for (const auto& w : workstations) {
        text << w.licence << " " << w.workstation << " " << w.time << " " << WriteOutcome(w.last)
             << " " << w.troubledLastWeek << "\n";
    }
    return text.str();
}

store::TContact Call(const std::string& licence, const std::string& operation,
                     std::optional<int32_t> index = std::nullopt,
                     std::optional<int32_t> offered = std::nullopt) {
    store::TContact contact;
    contact.licence = licence;
    contact.prefix = "ZRT";
    contact.operation = operation;
    contact.remote = "192.0.2.7";
    contact.index = index;
    contact.offered = offered;
    return contact;
}

store::TContact Outcome(const std::string& licence, const std::string& host, int exitStatus,
                        int32_t index, int failures) {
    store::TContact contact = Call(licence, "log");
    TOutcome outcome;
    outcome.host = host;
    outcome.end = exitStatus == 0 ? "completed" : "incomplete";
    outcome.code = exitStatus == 0 ? 0 : 0x0102;
    outcome.exitStatus = exitStatus;
    outcome.index = index;
    outcome.files = 12;
    outcome.failures = failures;
    contact.message = WriteOutcome(outcome);
    contact.outcome = outcome;
    return contact;
}

// The status page and command show the same fleet whichever database keeps it.
TEST_F(FleetOnPostgres, BothDatabasesReadTheFleetAlike) {
    const std::time_t now = 1'800'000'000;
    const std::time_t day = 24 * 3600;
    const store::TStorePaths paths(store_.path());
    auto sqlite = store::OpenFleetDatabase("", paths);
    auto postgres = store::OpenFleetDatabase(FreshDatabase(), paths);
    for (store::TFleetDatabase* db : {sqlite.get(), postgres.get()}) {
        db->WriteContacts({Call("ZRT-2", "getAppEx", 3, 5), Outcome("ZRT-2", "ws-b", 3, 3, 1)},
                          now - 10 * day);
        db->WriteContacts(
            {Call("ZRT-1", "getAppEx", 4, 5), Call("ZRT-1", "initEx", 5), Call("zrt-1", "TestMe"),
             Outcome("ZRT-1", "ws-a", 0, 5, 0), Outcome("ZRT-2", "ws-b", 3, 3, 2),
             Outcome("ZRT-2", "ws-b", 0, 5, 0), Outcome("ZRT-2", "Ws-B", 0, 5, 0)},
            now - day);
    }
    const std::string contacts = Describe(sqlite->ReadContacts());
    const std::string workstations = Describe(sqlite->ReadWorkstations(now));
    EXPECT_EQ(contacts,
              "ZRT-1 2027-01-14T08:00:00Z 4 5\n"
              "ZRT-2 2027-01-14T08:00:00Z 3 5\n"
              "zrt-1 2027-01-14T08:00:00Z -1 -1\n");
    // ws-b: its last session ended well; one of its sessions of the last week did not.
    EXPECT_THAT(workstations, HasSubstr("ZRT-2 ws-b 2027-01-14T08:00:00Z"));
    EXPECT_THAT(workstations, HasSubstr("exit=0 index=5 files=12 failures=0 1\n"));
    EXPECT_EQ(Describe(postgres->ReadContacts()), contacts);
    EXPECT_EQ(Describe(postgres->ReadWorkstations(now)), workstations);

    for (store::TFleetDatabase* db : {sqlite.get(), postgres.get()}) db->PruneBefore(now - 5 * day);
    // ZRT-2's only getAppEx was older.
    EXPECT_THAT(Describe(postgres->ReadContacts()),
                HasSubstr("ZRT-2 2027-01-14T08:00:00Z -1 -1\n"));
    EXPECT_EQ(Describe(postgres->ReadContacts()), Describe(sqlite->ReadContacts()));
    EXPECT_EQ(Describe(postgres->ReadWorkstations(now)), Describe(sqlite->ReadWorkstations(now)));
}

TEST_F(FleetOnPostgres, TheServiceMakesItsTablesOnceAndRefusesANewerSchema) {
    const std::string url = FreshDatabase();
    const store::TStorePaths paths(store_.path());
    // Instances that start together make the tables once between them.
    std::vector<std::thread> starting;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i) {
        starting.emplace_back([&] {
            try {
                store::OpenFleetDatabase(url, paths)->WriteContacts({Call("ZRT-1", "initEx")}, 0);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failed;
            }
        });
    }
    for (auto& thread : starting) thread.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Describe(store::OpenFleetDatabase(url, paths)->ReadContacts()),
              "ZRT-1 1970-01-01T00:00:00Z -1 -1\n");

    // A database of the first schema gains the reports.
    store::TPgConnection(url).Execute("DROP TABLE reports; UPDATE tresk_schema SET version = 1");
    store::OpenFleetDatabase(url, paths);
    EXPECT_EQ(store::TPgConnection(url).Query("SELECT version FROM tresk_schema").Text(0, 0), "2");
    EXPECT_EQ(store::OpenFleetDatabase(url, paths)->ReadReports("ZRT-1").size(), 0u);

    store::TPgConnection(url).Execute("UPDATE tresk_schema SET version = 99");
    try {
        store::OpenFleetDatabase(url, paths);
        FAIL() << "a newer schema was taken";
    } catch (const store::EStoreError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("schema version 99"));
        EXPECT_THAT(e.Message(), HasSubstr("Update tresk-service"));
        // Nothing a person can read may hold a password.
        EXPECT_THAT(e.Message(), Not(HasSubstr(PostgresServer::kPassword)));
    }
}

TEST_F(FleetOnPostgres, CallsWaitWhileTheServerIsAwayAndNoneIsLost) {
    const std::string url = FreshDatabase();
    const store::TStorePaths paths(store_.path());
    std::vector<std::string> reports;
    std::mutex reportsMutex;
    {
        store::TContactLog log(store::OpenFleetDatabase(url, paths), std::chrono::hours(24 * 365),
                               [&](const std::string& message) {
                                   std::lock_guard<std::mutex> lock(reportsMutex);
                                   reports.push_back(message);
                               });
        for (int i = 0; i < 100; ++i) log.Record(Call("ZRT-1", "initEx", i));
        log.Flush();
        server_->Stop();
        for (int i = 0; i < 100; ++i) log.Record(Call("ZRT-2", "getAppEx", i, 100));
        log.Record(Outcome("ZRT-2", "ws-c", 0, 100, 0));
        server_->Start();
        log.Flush();
    }
    store::TPgConnection check(url);
    EXPECT_EQ(check.Query("SELECT COUNT(*) FROM contacts").Integer(0, 0), 201);
    EXPECT_EQ(check.Query("SELECT COUNT(*) FROM outcomes WHERE workstation = 'ws-c'").Integer(0, 0),
              1);
    std::lock_guard<std::mutex> lock(reportsMutex);
    const std::string all = ::testing::PrintToString(reports);
    EXPECT_THAT(all, HasSubstr("the calls wait until it is back"));
    EXPECT_THAT(all, HasSubstr("the database is back"));
    EXPECT_THAT(all, Not(HasSubstr("cannot record")));
    EXPECT_THAT(all, Not(HasSubstr(PostgresServer::kPassword)));
}

TEST_F(FleetOnPostgres, OnlyRecordedReleasesAreServedAndNoneWhileTheServerIsAway) {
    const std::string url = FreshDatabase();
    const store::TStorePaths paths(store_.path());
    test::TempDir source;
    test::WriteTree(source.path(), {{"program/app.exe", "versie 1"}});
    ASSERT_EQ(test::Publish(source.path(), store_.path(), {"--activate", "20000101"}).exitCode, 0);
    test::WriteTree(source.path(), {{"program/app.exe", "versie 2"}});
    ASSERT_EQ(test::Publish(source.path(), store_.path(), {"--activate", "20000101"}).exitCode, 0);

    store::TReleaseCatalog catalog(paths, {}, store::OpenFleetDatabase(url, paths),
                                   std::chrono::milliseconds(0));
    EXPECT_TRUE(catalog.Current()->releases.empty());  // in the folder, not yet recorded
    auto fleet = store::OpenFleetDatabase(url, paths);
    EXPECT_EQ(store::RecordReleases(paths, *fleet), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(store::RecordReleases(paths, *fleet), std::vector<int32_t>{});
    ASSERT_EQ(catalog.Current()->releases.size(), 2u);
    EXPECT_EQ(catalog.Current()->releases[1]->index, 2);

    // Recorded, but not (yet) in this machine's copy of the store: no answer leaves it out.
    store::TRelease missing;
    missing.index = 3;
    missing.activate = "20000101";
    fleet->RecordRelease(missing);
    try {
        catalog.Current();
        FAIL() << "release 3 was left out";
    } catch (const store::EStoreError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Release 3 is recorded in the database"));
    }

    server_->Stop();
    EXPECT_THROW(catalog.Current(), store::EDatabaseUnreachable);
    EXPECT_THROW(store::RecordReleases(paths, *fleet), store::EDatabaseUnreachable);
}

TEST_F(FleetOnPostgres, ReportsAreKeptWithinTheirLimitsForEveryInstanceToShow) {
    const std::string url = FreshDatabase();
    const store::TStorePaths paths(store_.path());
    auto fleet = store::OpenFleetDatabase(url, paths);
    const store::TReportLimits limits{2, 3, false};
    auto report = [&](const std::string& licence, const std::string& text, std::time_t at) {
        fleet->WriteReport({licence, text, "logboek", "systeem", "192.0.2.9"}, limits, at);
    };
    report("ZRT-1", "eerste", 1'800'000'000);
    report("ZRT-1", "tweede", 1'800'000'060);
    report("ZRT-1", "derde", 1'800'000'120);  // the licence's oldest makes room
    report("ZRT-2", "vierde", 1'800'000'180);
    report("ZRT-2", "vijfde", 1'800'000'240);  // the oldest of all makes room
    std::vector<std::string> kept;
    for (const std::string licence : {"ZRT-1", "ZRT-2"}) {
        for (const store::TStoredReport& stored : fleet->ReadReports(licence)) {
            const std::string text = fleet->ReadReportText(stored.id).value_or("");
            kept.push_back(licence + " " + stored.received + " " +
                           text.substr(text.find("--- Omschrijving ---\n") + 21, 6));
        }
    }
    EXPECT_THAT(kept, ::testing::ElementsAre("ZRT-1 2027-01-15T08:02:00Z derde\n",
                                             "ZRT-2 2027-01-15T08:03:00Z vierde",
                                             "ZRT-2 2027-01-15T08:04:00Z vijfde"));
    EXPECT_EQ(fleet->ReadReportText(999999), std::nullopt);
    EXPECT_THROW(fleet->WriteReport({"ZRT-2", "zesde", "", "", ""}, {2, 3, true}, 1'800'000'300),
                 store::EReportsFull);
    EXPECT_EQ(fleet->ReadReports("ZRT-2").size(), 2u);

    // Taken by one instance, opened from another's status page.
    test::ScopedProgramFolder program;
    test::TempDir secrets;
    test::WriteFileBytes(secrets.file("token"), "fleet-admin-token-0123456789");
    const int adminPort = test::FreeLoopbackPort();
    ServiceProcess first(store_.path(), {"--database", url});
    ServiceProcess second(store_.path(), {"--database", url, "--admin-listen",
                                          "127.0.0.1:" + std::to_string(adminPort),
                                          "--admin-token-file", secrets.file("token")});
    GetITreskWebservice(first.SoapUrl())->MailTheLog("ZRT-3", "Printer weg", "logboek", "systeem");
    const auto admin = [&](const std::string& path) {
        return test::Http(
            "http://127.0.0.1:" + std::to_string(adminPort) + path,
            test::WithHeaders({"Authorization: Bearer fleet-admin-token-0123456789"}));
    };
    std::string page;
    for (int i = 0; i < 250 && page.find("/report/") == std::string::npos; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        page = admin("/status").body;
    }
    std::smatch link;
    ASSERT_TRUE(std::regex_search(page, link, std::regex("<a href=\"(/report/[0-9]+)\">"))) << page;
    EXPECT_THAT(admin(link[1]).body, HasSubstr("Printer weg"));
    EXPECT_EQ(admin("/report/999999").status, 404);
    EXPECT_FALSE(std::filesystem::exists(store_.file("reports")));
}

// Two instances on one database: a release recorded is served by both, the calls made to
// either show in one status, and while the database is away an answer is a fault.
TEST_F(FleetOnPostgres, SeveralInstancesOnOneDatabaseAnswerAlike) {
    const std::string url = FreshDatabase();
    test::ScopedProgramFolder program;
    test::TempDir source;
    test::WriteTree(source.path(), {{"program/app.exe", "versie 1"}});
    // Behind one address, as nginx puts them.
    const std::vector<std::string> database = {"--database", url, "--public-url",
                                               "http://updates.example"};
    auto publish = [&](const std::string& content) {
        test::WriteTree(source.path(), {{"program/app.exe", content}});
        return test::Publish(source.path(), store_.path(),
                             {"--activate", "20000101", "--database", url});
    };
    ASSERT_EQ(publish("versie 1").exitCode, 0);
    ServiceProcess first(store_.path(), database);
    ServiceProcess second(store_.path(), database);
    auto a = GetITreskWebservice(first.SoapUrl());
    auto b = GetITreskWebservice(second.SoapUrl());
    EXPECT_EQ(a->getAppEx("ZRT-1", "ZRT", 0), b->getAppEx("ZRT-1", "ZRT", 0));

    const test::ProgramRun published = publish("versie 2");
    ASSERT_EQ(published.exitCode, 0) << published.err;
    EXPECT_THAT(published.out, HasSubstr("recorded release 2 in the database"));
    // Both serve it once they asked the database again (a bound against hanging).
    auto newest = [](ITreskWebservice& client) {
        TUpdateDefinities set;
        set.LoadFromXML(client.getAppEx("ZRT-1", "ZRT", 0));
        return set.Applicaties().Items(0).VersionIndex();
    };
    for (int attempt = 0; attempt < 200 && (newest(*a) != 2 || newest(*b) != 2); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(newest(*a), 2);
    EXPECT_EQ(a->getAppEx("ZRT-1", "ZRT", 1), b->getAppEx("ZRT-1", "ZRT", 1));
    a->log("ZRT-1", "ZRT", "via de eerste");
    b->log("ZRT-2", "ZRT", "via de tweede");

    server_->Stop();
    // Once it asks the database again, which it does a few times a second.
    auto answered = [&] {
        try {
            a->getAppEx("ZRT-1", "ZRT", 0);
            return std::string();
        } catch (const Exception& e) {
            return e.ClassName() + ": " + e.Message();
        }
    };
    std::string fault;
    for (int attempt = 0; attempt < 200 && fault.empty(); ++attempt) {
        fault = answered();
        if (fault.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_THAT(fault, HasSubstr("ESoapFault"));
    EXPECT_THAT(fault, HasSubstr("kan de aanvraag nu niet verwerken"));
    // A call that only records is kept for the database's return.
    b->log("ZRT-3", "ZRT", "tijdens de onderbreking");
    // Publishing stops before it writes a file.
    EXPECT_NE(publish("versie 3").exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(store_.file("releases/3")));
    server_->Start();

    test::ProgramRun status;
    for (int attempt = 0; attempt < 200; ++attempt) {
        status = test::RunProgram(TRESK_SERVICE_PATH,
                                  {"status", "--store", store_.path(), "--database", url});
        if (status.out.find("ZRT-3") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(status.exitCode, 0) << status.err;
    // Answers again by itself.
    for (int attempt = 0; attempt < 200 && !answered().empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(answered(), "");
    for (const char* licence : {"ZRT-1", "ZRT-2", "ZRT-3"})
        EXPECT_THAT(status.out, HasSubstr(licence));
    EXPECT_THAT(first.Log() + second.Log(), Not(HasSubstr(PostgresServer::kPassword)));
}

}  // namespace
}  // namespace tresk
