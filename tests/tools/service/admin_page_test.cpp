// The admin address of tresk-service: /status and /metrics only for the token, the
// workstations' outcomes on the page with every text escaped, the calls counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "ServiceTestSupport.h"
#include "core/service/OutcomeText.h"
#include "core/service/u_TreskInterface.h"
#include "support/Loopback.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

constexpr const char* kToken = "beheer-token-0123456789";

class AdminPage : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteTree(source_.path(), {{"program/app.exe", "versie 1"}});
        ASSERT_EQ(test::Publish(source_.path(), store_.path(), {"--activate", "20000101"}).exitCode,
                  0);
        test::WriteFileBytes(secrets_.file("token"), std::string(kToken) + "\n");
        adminPort_ = test::FreeLoopbackPort();
        service_ = std::make_unique<test::ServiceProcess>(
            store_.path(),
            std::vector<std::string>{"--admin-listen", "127.0.0.1:" + std::to_string(adminPort_),
                                     "--admin-token-file", secrets_.file("token")});
    }
    std::string Admin(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(adminPort_) + path;
    }
    static test::HttpOptions Bearer(const std::string& token) {
        return test::WithHeaders({"Authorization: Bearer " + token});
    }

    test::ScopedProgramFolder program_;
    test::TempDir source_, store_, secrets_;
    int adminPort_ = 0;
    std::unique_ptr<test::ServiceProcess> service_;
};

TEST_F(AdminPage, OnlyTheTokenOpensTheStatusAndTheMetrics) {
    for (const std::string path : {"/status", "/metrics"}) {
        SCOPED_TRACE(path);
        test::HttpResult none = test::Http(Admin(path));
        EXPECT_EQ(none.status, 401);
        EXPECT_EQ(none.headers["www-authenticate"], "Basic realm=\"tresk-service\"");
        EXPECT_EQ(test::Http(Admin(path), Bearer("beheer-token-0123456788")).status, 401);
        EXPECT_EQ(test::Http(Admin(path), Bearer(kToken)).status, 200);
        // A browser asks for a user and password; the password is the token.
        // "beheer:beheer-token-0123456789" in base64:
        EXPECT_EQ(
            test::Http(Admin(path), test::WithHeaders({"Authorization: Basic "
                                                       "YmVoZWVyOmJlaGVlci10b2tlbi0wMTIzNDU2Nzg5"}))
                .status,
            200);
        // The service's own address has no such pages.
        EXPECT_EQ(test::Http(service_->Url() + path, Bearer(kToken)).status, 404);
    }
}

TEST_F(AdminPage, TheStatusShowsEachWorkstationsLastSessionAndTheMetricsCountTheCalls) {
    auto client = GetITreskWebservice(service_->SoapUrl());
    client->getAppEx("ZRT-1", "ZRT", 0);
    client->log("ZRT-1", "ZRT", WriteOutcome({"PC-12", "incomplete", 0, 3, 0, 1, 1}));
    client->log("<b>X-1</b>", "ZRT", WriteOutcome({"PC-13", "completed", 0, 0, 1, 1, 0}));
    std::string page;
    for (int i = 0; i < 250 && page.find("PC-13") == std::string::npos; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        page = test::Http(Admin("/status"), Bearer(kToken)).body;
    }
    EXPECT_THAT(page, ::testing::HasSubstr("<td>ZRT-1</td><td>PC-12</td>"));
    EXPECT_THAT(page, ::testing::HasSubstr("<td class=\"bad\">incomplete</td><td>3</td>"));
    EXPECT_THAT(page, ::testing::HasSubstr("<td>&lt;B&gt;X-1&lt;/B&gt;</td><td>PC-13</td>"));
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // Release 1, and the one workstation at or above it.
    EXPECT_THAT(page, ::testing::ContainsRegex("<td>1</td><td>20000101</td><td class=\"ok\">"
                                               "actief</td><td></td><td>1</td>"));

    const std::string metrics = test::Http(Admin("/metrics"), Bearer(kToken)).body;
    EXPECT_THAT(metrics, ::testing::HasSubstr(
                             "tresk_requests_total{operation=\"getAppEx\",status=\"200\"} 1\n"));
    EXPECT_THAT(metrics,
                ::testing::HasSubstr("tresk_requests_total{operation=\"log\",status=\"200\"} 2\n"));
    EXPECT_THAT(metrics,
                ::testing::HasSubstr("tresk_answer_seconds_count{operation=\"getAppEx\"} 1\n"));
    EXPECT_THAT(metrics, ::testing::HasSubstr("tresk_contacts_recorded_total 3\n"));
    EXPECT_THAT(metrics, ::testing::HasSubstr("tresk_database_errors_total 0\n"));
}

// IT staff read a report from the page; the address gives nothing else of the store.
TEST_F(AdminPage, AHelpdeskReportOpensFromThePageAndNothingElseDoes) {
    auto client = GetITreskWebservice(service_->SoapUrl());
    client->MailTheLog("ZRT-1", "Scherm <b>blijft</b> zwart", "logboek", "systeem");
    // The licence's row comes with its call, which is written shortly after the answer.
    std::string page;
    for (int i = 0; i < 250 && page.find("/reports/ZRT-1/") == std::string::npos; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        page = test::Http(Admin("/status"), Bearer(kToken)).body;
    }
    std::smatch link;
    ASSERT_TRUE(std::regex_search(page, link, std::regex("<a href=\"(/reports/ZRT-1/[^\"]+)\">")))
        << page;
    const std::string path = link[1];
    EXPECT_EQ(test::Http(Admin(path)).status, 401);
    test::HttpResult report = test::Http(Admin(path), Bearer(kToken));
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(report.headers["x-content-type-options"], "nosniff");
    EXPECT_THAT(report.body,
                ::testing::HasSubstr("Scherm <b>blijft</b> zwart\n--- Logboek ---\nlogboek"));

    // A link out of the reports folder, whichever way it is written.
    std::filesystem::create_symlink(store_.file("licences-elsewhere"), store_.file("reports/X"));
    test::WriteFileBytes(store_.file("licences-elsewhere"), "geheim");
    test::WriteFileBytes(store_.file("reports/ZRT-1/.verborgen.txt"), "verborgen");
    std::filesystem::create_symlink(store_.file("licences-elsewhere"),
                                    store_.file("reports/ZRT-1/link.txt"));
    for (const std::string other :
         {"/reports/ZRT-1/../../licences-elsewhere", "/reports/%2E%2E/contacts.sqlite",
          "/reports/X/", "/reports/ZRT-1/.verborgen.txt", "/reports/ZRT-1/link.txt",
          "/reports/ZRT-1", "/reports/..%2Freleases/1/release.txt"}) {
        SCOPED_TRACE(other);
        const test::HttpResult refused = test::Http(Admin(other), [] {
            test::HttpOptions options = Bearer(kToken);
            options.pathAsIs = true;
            return options;
        }());
        EXPECT_EQ(refused.status, 404);
        EXPECT_THAT(refused.body, ::testing::Not(::testing::HasSubstr("geheim")));
    }
}

// The page as a browser shows it: Debian's Chromium, headless, asked for the page with the
// token as its basic-auth password. TRESK_STATUS_SCREENSHOT=FILE keeps its picture (the
// README's is made so).
TEST_F(AdminPage, ABrowserShowsTheFleetAsTables) {
    auto client = GetITreskWebservice(service_->SoapUrl());
    client->getAppEx("ZRT-1", "ZRT", 0);
    client->log("ZRT-1", "ZRT", WriteOutcome({"PC-12", "incomplete", 0x0102, 3, 0, 12, 1}));
    client->log("ZRT-1", "ZRT", WriteOutcome({"PC-14", "completed", 0, 0, 1, 12, 0}));
    client->log("<b>X-1</b>", "ZRT", WriteOutcome({"PC-13", "completed", 0, 0, 1, 12, 0}));
    client->MailTheLog("ZRT-1", "Scherm blijft zwart", "logboek", "systeem");
    for (int i = 0; i < 250; ++i) {
        if (test::Http(Admin("/status"), Bearer(kToken)).body.find("PC-13") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const char* const kept = std::getenv("TRESK_STATUS_SCREENSHOT");
    const std::string picture = kept ? kept : secrets_.file("status.png");
    const std::string url = "http://beheer:" + std::string(kToken) +
                            "@127.0.0.1:" + std::to_string(adminPort_) + "/status";
    const std::vector<std::string> headless = {"--headless",
                                               "--no-sandbox",
                                               "--disable-gpu",
                                               "--disable-quic",
                                               "--no-first-run",
                                               "--disable-background-networking",
                                               "--disable-component-update",
                                               "--disable-sync",
                                               "--window-size=1200,700",
                                               "--hide-scrollbars",
                                               "--user-data-dir=" + secrets_.file("browser")};
    auto browser = [&](const std::string& what) {
        std::vector<std::string> args = headless;
        args.push_back(what);
        args.push_back(url);
        return test::RunProgram("/usr/bin/chromium", args);
    };
    const test::ProgramRun dom = browser("--dump-dom");
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // As parsed: one row per workstation, the licence's markup as text, the report a link.
    const std::string workstations =
        dom.out.substr(dom.out.find("<table id=\"workstations\">"),
                       dom.out.find("</table>", dom.out.find("id=\"workstations\"")) -
                           dom.out.find("<table id=\"workstations\">"));
    size_t rows = 0;
    for (size_t at = workstations.find("<tr>"); at != std::string::npos;
         at = workstations.find("<tr>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 4u) << workstations;  // the heads and three workstations
    EXPECT_THAT(dom.out, ::testing::HasSubstr("<td>&lt;B&gt;X-1&lt;/B&gt;</td><td>PC-13</td>"));
    EXPECT_THAT(dom.out, ::testing::Not(::testing::HasSubstr("<b>")));
    EXPECT_THAT(dom.out, ::testing::ContainsRegex("<a href=\"/reports/ZRT-1/[0-9-]+\\.txt\">"));

    const test::ProgramRun shot = browser("--screenshot=" + picture);
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    const std::string png = test::ReadFileBytes(picture);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
}  // namespace tresk
