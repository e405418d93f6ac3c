// tresk-service's six operations through the updater's own SOAP client, its licences,
// what it records and its answers to requests that are no calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "AnswerTemplate.h"
#include "ServiceTestSupport.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/SoapEnvelope.h"
#include "core/service/SoapErrors.h"
#include "core/service/u_TreskInterface.h"
#include "store/ContactLog.h"
#include "store/Sqlite.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using test::FailureOf;
using test::ServiceProcess;

// tresk-service status once it shows every pattern: the service writes the calls from
// one thread shortly after it answered them. The wait is a bound against hanging.
test::ProgramRun StatusShowing(const std::string& store, const std::vector<std::string>& patterns) {
    // Runs status up to 500 times, 20 ms apart, until it exits 0 and its output matches every
    // regex. The last run is returned either way, so the caller's own checks report what was last
    // seen.
    test::ProgramRun status;
    for (int attempt = 0; attempt < 500; ++attempt) {
        status = test::RunProgram(TRESK_SERVICE_PATH, {"status", "--store", store});
        bool all = status.exitCode == 0;
        for (const std::string& pattern : patterns)
            all = all && ::testing::Matches(::testing::ContainsRegex(pattern))(status.out);
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// SetUp publishes release 1, a single program file, into the store with a past activation date
// before each test starts its service.
class ServiceSoap : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteTree(source_.path(), {{"program/app.exe", "versie 1"}});
        ASSERT_EQ(test::Publish(source_.path(), store_.path(), {"--activate", "20000101"}).exitCode,
                  0);
    }

    std::shared_ptr<ITreskWebservice> Client(const ServiceProcess& service) const {
        return GetITreskWebservice(service.SoapUrl());
    }

    test::ScopedProgramFolder program_;  // no ProxySetting.ini: no proxy
    test::TempDir source_;
    test::TempDir store_;
};

// Answers are made once per window and given each caller's prefix; a prefix that needs
// escaping, and a release whose own text holds the marker, get answers made for them.
TEST_F(ServiceSoap, EachPrefixGetsItsOwnAnswerWhateverTheReleaseSays) {
    ServiceProcess service(store_.path());
    auto client = Client(service);
    auto expect = [&](int32_t newest, const std::string& description) {
        for (const int32_t index : {0, newest - 1}) {
            // ZRT comes again after KLM and "Z R", so an answer reused from another prefix in the
            // same window would show up as a wrong AppID.
            for (const std::string prefix : {"ZRT", "KLM", "Z R", "ZRT"}) {
                SCOPED_TRACE(prefix + " from " + std::to_string(index));
                TUpdateDefinities set;
                set.LoadFromXML(client->getAppEx("ZRT-1", prefix, index));
                ASSERT_EQ(set.Applicaties().Count(), 1);
                EXPECT_EQ(set.Applicaties().Items(0).AppID(), prefix);
                EXPECT_EQ(set.Applicaties().Items(0).VersionIndex(), newest);
                EXPECT_EQ(set.Applicaties().Items(0).Omschrijving(), description);
                EXPECT_EQ(set.Applicaties().Items(0).FileCount(), 1);
            }
        }
    };
    // With only release 1 published, index newest - 1 is 0, so both passes ask from the start.
    expect(1, "");
    test::TempDir source;
    test::WriteTree(source.path(), {{"program/app.exe", "versie 2"}});
    // The description holds the text the service marks prefixes with, so a plain text replacement
    // would also change the release's own description.
    const std::string description = std::string("Bevat ") + std::string(service::kPrefixMarker);
    ASSERT_EQ(test::Publish(source.path(), store_.path(),
                            {"--activate", "20000101", "--description", description})
                  .exitCode,
              0);
    // After release 2, asking from 0 and from 1 must both offer release 2 with the new description
    // for every prefix.
    expect(2, description);
}

TEST_F(ServiceSoap, EveryOperationAnswersAndTheCallsAreRecordedPerLicence) {
    ServiceProcess service(store_.path());
    auto client = Client(service);
    // rfind at position 0 checks that the answer starts with this text.
    EXPECT_EQ(client->TestMe().rfind("Tresk update service ", 0), 0u);
    client->initEx("ZRT-1234-A", "ZRT", 0);
    TUpdateDefinities whole;
    whole.LoadFromXML(client->getApplication("ZRT-1234-A", "ZRT"));
    EXPECT_TRUE(whole.Enabled());
    TUpdateDefinities due;
    due.LoadFromXML(client->getAppEx("ZRT-1234-A", "ZRT", 0));
    ASSERT_EQ(due.Applicaties().Count(), 1);
    EXPECT_EQ(due.Applicaties().Items(0).VersionIndex(), 1);
    // KLM-0042-B already reports the newest index 1, so its status line says up to date.
    client->getAppEx("KLM-0042-B", "KLM", 1);
    // A log call names no index, so status shows "-" and "no" for this licence.
    client->log("ZRT-PROXYTEST-A", "ZRT", "Proxytest voltooid!!");
    // Non-ASCII letters, CRLF line ends and XML special characters must all reach the stored
    // report unchanged.
    client->MailTheLog("ZRT-1234-A", "Het werkt niet € é", "10:00 regel 1\r\n10:01 regel 2\r\n",
                       "Debian & <Linux>");

    // The report: one UTF-8 file with the four texts, below the licence's folder.
    const std::string reports = store_.file("reports/ZRT-1234-A");
    std::vector<std::string> files;
    // The report folder of the licence must hold exactly one file after the single MailTheLog
    // call.
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string report = test::ReadFileBytes(files[0]);
    for (const std::string part : {"ZRT-1234-A", "Het werkt niet € é",
                                   "10:00 regel 1\r\n10:01 regel 2\r\n", "Debian & <Linux>"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part;
    }

    // Waits until each of the three licences has its line, since the calls are written shortly
    // after being answered.
    const test::ProgramRun status = StatusShowing(
        store_.path(), {"\nZRT-1234-A .* offered ", "\nKLM-0042-B ", "\nZRT-PROXYTEST-A "});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    // Gives the licence's status line without its newline, or an empty string when absent;
    // searching for newline, licence and a space keeps one licence from matching a longer one.
    auto line = [&](const std::string& licence) {
        const size_t at = status.out.find("\n" + licence + " ");
        return at == std::string::npos
                   ? std::string()
                   : status.out.substr(at + 1, status.out.find('\n', at + 1) - at - 1);
    };
    // licence, last contact, reported index, up to date, reports
    // Asked at 0 and offered release 1: where it is now, its next call tells.
    EXPECT_THAT(line("ZRT-1234-A"),
                ::testing::MatchesRegex("ZRT-1234-A +20[0-9-]+T[0-9:]+Z +0\\.\\.1 +offered +1"));
    // Asked at 1, the newest, and sent no report, so its columns read 1, yes and 0.
    EXPECT_THAT(line("KLM-0042-B"),
                ::testing::MatchesRegex("KLM-0042-B +20[0-9-]+T[0-9:]+Z +1 +yes +0"));
    EXPECT_THAT(line("ZRT-PROXYTEST-A"),
                ::testing::MatchesRegex("ZRT-PROXYTEST-A +20.* +- +no +0"));
    // This call reports index 1, so the line changes to index 1, up to date, with the one report
    // sent earlier.
    client->getAppEx("ZRT-1234-A", "ZRT", 1);
    const test::ProgramRun after =
        StatusShowing(store_.path(), {"\nZRT-1234-A +20[0-9-]+T[0-9:]+Z +1 +yes +1\n"});
    EXPECT_THAT(after.out,
                ::testing::ContainsRegex("\nZRT-1234-A +20[0-9-]+T[0-9:]+Z +1 +yes +1\n"));
    EXPECT_EQ(service.Stop(), 0);
    // The service's log must show the SOAP POST answered with status 200.
    EXPECT_NE(service.Log().find("POST /soap/ITreskWebservice 200 "), std::string::npos);
}

TEST_F(ServiceSoap, ALicenceListRefusesUnknownLicencesAndWrongPrefixesInDutch) {
    // Lines starting with # are skipped; the only entry pairs one licence with prefix ZRT.
    test::WriteFileBytes(store_.file("licences.txt"), "# licence prefix\nZRT-1234-A  ZRT\n");
    ServiceProcess service(store_.path());
    auto client = Client(service);
    // The lower-case form of a listed licence is accepted.
    EXPECT_NO_THROW(client->getAppEx("zrt-1234-a", "ZRT", 0));
    // Each refusal must come back as an ESoapFault whose message is exactly this Dutch text.
    EXPECT_EQ(FailureOf([&] { client->getAppEx("ZRT-9999-A", "ZRT", 0); }, "ESoapFault"),
              "Licentie \"ZRT-9999-A\" is niet bekend bij deze updateserver.");
    EXPECT_EQ(FailureOf([&] { client->initEx("ZRT-1234-A", "KLM", 0); }, "ESoapFault"),
              "Licentie \"ZRT-1234-A\" hoort niet bij applicatie \"KLM\".");
    EXPECT_EQ(FailureOf([&] { client->MailTheLog("ZRT-9999-A", "a", "b", "c"); }, "ESoapFault"),
              "Licentie \"ZRT-9999-A\" is niet bekend bij deze updateserver.");
    // A refused report leaves no folder for the unknown licence.
    EXPECT_FALSE(std::filesystem::exists(store_.file("reports/ZRT-9999-A")));

    // The list is read again when it changes, without a restart.
    test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1234-A ZRT\nZRT-9999-A ZRT\n");
    // The rewritten list is picked up by the next call, with the same service process.
    EXPECT_NO_THROW(client->getAppEx("ZRT-9999-A", "ZRT", 0));
    // A broken list serves nobody rather than everybody.
    test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1234-A\n");
    // An entry without its prefix makes the whole list unusable, and then even a licence that was
    // listed gets the general refusal.
    EXPECT_EQ(FailureOf([&] { client->getAppEx("ZRT-1234-A", "ZRT", 0); }, "ESoapFault"),
              "De updateserver kan de aanvraag nu niet verwerken.");
}

// The reports each licence keeps, by their descriptions, oldest first.
std::map<std::string, std::vector<std::string>> Reports(const std::string& store) {
    // Maps each licence folder to the descriptions of its reports, in the order of their sorted
    // paths. A store without a reports folder gives an empty map. The description is the line
    // after the 21-byte header "--- Omschrijving ---\n", hence the + 21.
    std::map<std::string, std::vector<std::string>> kept;
    if (!std::filesystem::exists(store + "reports")) return kept;
    for (const auto& folder : std::filesystem::directory_iterator(store + "reports")) {
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(folder.path()))
            names.push_back(file.path());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string text = test::ReadFileBytes(name);
            const size_t at = text.find("--- Omschrijving ---\n") + 21;
            kept[folder.path().filename()].push_back(text.substr(at, text.find('\n', at) - at));
        }
    }
    return kept;
}

TEST_F(ServiceSoap, LicencesAreKeptInOneFormAndNeverPrintedRaw) {
    test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1234-A ZRT\nKLM-0042-B KLM\n");
    ServiceProcess service(store_.path());
    {
        // Calls an older service recorded as they came.
        store::TSqliteDatabase db(store_.file("contacts.sqlite"), SQLITE_OPEN_READWRITE);
        // Writes three rows straight into the contacts table: a licence holding escape and bell
        // characters, a lower-case licence with a leading space, and the proper form of that same
        // licence with an earlier time and lower index.
        db.Execute(
            "INSERT INTO contacts (licence, prefix, operation, time, remote, version_index) "
            "VALUES ('OUD' || char(27) || ']0;pwned' || char(7) || '-1', 'ZRT', 'getAppEx', "
            "'2030-01-01T00:00:00Z', '10.0.0.1', 3), "
            "(' klm-0042-b', 'KLM', 'getAppEx', '2030-01-02T00:00:00Z', '10.0.0.2', 5), "
            "('KLM-0042-B', 'KLM', 'getAppEx', '2030-01-01T00:00:00Z', '10.0.0.2', 4)");
    }
    auto client = Client(service);
    // A licence with surrounding spaces and a trailing tab, in lower case, must be kept as
    // ZRT-1234-A for both the call and the report.
    client->getAppEx(" zrt-1234-a ", "ZRT", 0);
    client->MailTheLog("zrt-1234-a\t", "rapport", "log", "systeem");
    // A hostile caller writes its bytes into the envelope as they are.
    auto raw = [&](const std::string& operation, const std::string& licence) {
        const std::string body =
            "<?xml version=\"1.0\"?><E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/"
            "envelope/\"><E:Body><n:" +
            operation + " xmlns:n=\"urn:u_UpdWebsvcIntf-ITreskWebservice\"><aLicentie>" + licence +
            "</aLicentie><aPrefix>ZRT</aPrefix><aVersieIndex>0</aVersieIndex><AOmschrijving>a"
            "</AOmschrijving><ALogFile>b</ALogFile><AExtra>c</AExtra></n:" +
            operation + "></E:Body></E:Envelope>";
        const std::string answer = test::Http(service.SoapUrl(), test::Post(body)).body;
        return FailureOf([&] { ParseSoapResponse(operation, answer); }, "ESoapFault");
    };
    for (const auto& [licence, shown] : std::vector<std::pair<std::string, std::string>>{
             {"ZRT\x1b[2J-1", "ZRT\\x1B[2J-1"},
             {"ZRT-1\nX", "ZRT-1\\x0AX"},
             {"ZRT-\xc2\x9b"
              "1",
              "ZRT-\\u009B1"},
             {std::string(101, 'A'), std::string(101, 'A')}}) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(raw("getAppEx", licence), "Licentie \"" + shown + "\" is ongeldig.");
        EXPECT_EQ(raw("MailTheLog", licence), "Licentie \"" + shown + "\" is ongeldig.");
    }
    // Only the report sent under the normalised licence is kept; no refused call made a folder.
    EXPECT_EQ(Reports(store_.path()),
              (std::map<std::string, std::vector<std::string>>{{"ZRT-1234-A", {"rapport"}}}));

    const test::ProgramRun status =
        StatusShowing(store_.path(), {"\nZRT-1234-A +20[0-9-]+T[0-9:]+Z +0\\.\\.1 +offered +1\n"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    // No escape, bell or carriage return may reach the status output.
    for (char control : {'\x1b', '\x07', '\r'})
        EXPECT_EQ(status.out.find(control), std::string::npos) << int(control);
    // The old row's licence is shown upper-cased, with its control characters as escapes.
    EXPECT_THAT(status.out, ::testing::HasSubstr("\nOUD\\x1B]0;PWNED\\x07-1 "));
    // The two KLM rows are shown as one line with the later time and its index 5.
    EXPECT_THAT(status.out, ::testing::ContainsRegex("\nKLM-0042-B +2030-01-02T00:00:00Z +5 "));
    EXPECT_THAT(status.out, ::testing::ContainsRegex(
                                "\nZRT-1234-A +20[0-9-]+T[0-9:]+Z +0\\.\\.1 +offered +1\n"));
    // One line per licence: the header, the three licences and the lines around them.
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 6) << status.out;
}

TEST_F(ServiceSoap, ReportsAreKeptWithinTheirLimitsAndTheDisksReserve) {
    using Kept = std::map<std::string, std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Kept kept;
        std::vector<std::string> refused;
    };
    // At most two reports per licence and three in all, shared by every case.
    const std::vector<std::string> limits = {"--reports-per-licence", "2", "--reports-total", "3"};
    // Puts the shared limits in front of a case's own options.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), limits.begin(), limits.end());
        return more;
    };
    // Five reports arrive in order a1, a2, a3, b1, b2. Making room: a3 drops a1 (two per licence),
    // b1 makes three, b2 drops the oldest overall, a2, leaving a3, b1, b2. Refusing: a3 breaks the
    // per-licence limit, b2 the total. With the large reserve every report is expected to be
    // refused.
    const Case cases[] = {
        {"the oldest make room", limits, {{"A-1", {"a3"}}, {"B-1", {"b1", "b2"}}}, {}},
        {"refused when full",
         with({"--reports-when-full", "refuse"}),
         {{"A-1", {"a1", "a2"}}, {"B-1", {"b1"}}},
         {"a3", "b2"}},
        {"refused on a disk down to its reserve",
         with({"--disk-reserve", "1000000000"}),
         {},
         {"a1", "a2", "a3", "b1", "b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir store;
        // A fresh store per case, so no case sees another's reports.
        ServiceProcess service(store.path(), c.options);
        auto client = Client(service);
        std::vector<std::string> refused;
        for (const auto& [licence, text] : std::vector<std::pair<std::string, std::string>>{
                 {"A-1", "a1"}, {"A-1", "a2"}, {"A-1", "a3"}, {"B-1", "b1"}, {"B-1", "b2"}}) {
            try {
                client->MailTheLog(licence, text, "log", "systeem");
            } catch (const ESoapFault& e) {
                refused.push_back(text);
                EXPECT_THAT(e.Message(),
                            ::testing::StartsWith("De updateserver neemt nu geen rapporten aan"));
            }
        }
        // The kept descriptions are read back from the report files themselves, per licence and in
        // path order.
        EXPECT_EQ(Reports(store.path()), c.kept);
        EXPECT_EQ(refused, c.refused);
        // The other calls go on.
        EXPECT_NO_THROW(client->getAppEx("A-1", "ZRT", 0));
    }
}

TEST_F(ServiceSoap, CallsAreKeptForTheirTimeWithTheirMessagesCut) {
    // The row dated 2000 written below must be gone once the service has recorded new calls under
    // this option.
    ServiceProcess service(store_.path(), {"--keep-contacts", "30"});
    {
        // A call from long ago, as a service of that time recorded it.
        store::TSqliteDatabase db(store_.file("contacts.sqlite"), SQLITE_OPEN_READWRITE);
        db.Execute(
            "INSERT INTO contacts (licence, prefix, operation, time, remote, version_index) "
            "VALUES ('OUD-1', 'ZRT', 'getAppEx', '2000-01-01T00:00:00Z', '10.0.0.1', 3)");
    }
    auto client = Client(service);
    // One million bytes, far beyond what is stored of a message.
    const std::string message(1000000, 'm');
    client->log("ZRT-1234-A", "ZRT", message);
    client->getAppEx("ZRT-1234-A", "ZRT", 0);
    // Written by the service shortly after they were answered.
    StatusShowing(store_.path(), {"\nZRT-1234-A +20[0-9-]+T[0-9:]+Z +0\\.\\.1 "});

    std::vector<std::string> licences;
    for (const auto& contact : store::ReadContacts(store_.file("contacts.sqlite")))
        licences.push_back(contact.licence);
    // Only ZRT-1234-A remains among the licences read back, so the old row is gone.
    EXPECT_THAT(licences, ::testing::ElementsAre("ZRT-1234-A"));
    store::TSqliteDatabase db(store_.file("contacts.sqlite"), SQLITE_OPEN_READONLY);
    store::TSqliteStatement stored =
        db.Prepare("SELECT message FROM contacts WHERE operation = 'log'");
    ASSERT_TRUE(stored.Step());
    // The stored message keeps its first 4096 bytes followed by a note giving the full length.
    EXPECT_EQ(stored.Text(0), std::string(4096, 'm') + "...(cut, 1000000 bytes in all)");
}

TEST_F(ServiceSoap, TheReadyLineSaysWhereItListensAndWhereTheLinksLead) {
    char name[256] = "";
    // One byte is kept back so the name stays terminated even if gethostname cuts it.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string host = name;
    struct Case {
        std::vector<std::string> options;
        std::string listens;  // after "listening on http://", up to the port
        std::string links;    // the host part of the file links
    };
    const Case cases[] = {
        {{}, "127.0.0.1:", "127.0.0.1:PORT"},
        {{"--listen", "0.0.0.0:0"}, "0.0.0.0:", host + ":PORT"},
        {{"--listen", "0.0.0.0:0", "--public-url", "http://updates.example:8080/"},
         "0.0.0.0:",
         "updates.example:8080"},
    };
    for (const Case& c : cases) {
        ServiceProcess service(store_.path(), c.options);
        const std::string port = std::to_string(service.Port());
        std::string links = c.links;
        // PORT stands for the port the service actually listens on, known only after it has
        // started.
        if (links.find("PORT") != std::string::npos) links.replace(links.find("PORT"), 4, port);
        const std::string line = service.FirstLine();
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("tresk-service: listening on http://" + c.listens + port + ", ", 0),
                  0u);
        EXPECT_THAT(line, ::testing::HasSubstr("file links http://" + links + "/files"));
        // The note about every IPv4 address appears exactly when listening on 0.0.0.0.
        EXPECT_EQ(line.find("every IPv4 address") != std::string::npos, c.listens == "0.0.0.0:");
        TUpdateDefinities set;
        set.LoadFromXML(Client(service)->getAppEx("ZRT-1", "ZRT", 0));
        // The first file of release 1 must be linked under the same host part, below /files/1/.
        EXPECT_EQ(
            set.Applicaties().Items(0).Packages().Items(0).Bestanden().Items(0).SourceURL().rfind(
                "http://" + links + "/files/1/", 0),
            0u);
    }
}

TEST_F(ServiceSoap, RequestsThatAreNoCallsGetAFaultOr413AndTheServiceGoesOn) {
    ServiceProcess service(store_.path());
    const std::string ns = "urn:u_UpdWebsvcIntf-ITreskWebservice";
    auto envelope = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
               "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
               body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    };
    // Many parameters, each a reference to an element of its own.
    std::string references, referred;
    // 20000 parameters, each referring by href to an element of its own, far more than the 64
    // references the expected fault names.
    for (int i = 0; i < 20000; ++i) {
        references += "<p" + std::to_string(i) + " href=\"#" + std::to_string(i) + "\"/>";
        referred += "<r id=\"" + std::to_string(i) + "\">x</r>";
    }
    struct Case {
        std::string name;
        std::string body;
        long status;
        std::string fault;  // part of the faultstring; empty: no SOAP answer
    };
    // Each case is sent as a POST; all but one must get status 500 with a faultstring containing
    // the given text, and the body one byte over 1 MiB must get 413.
    const std::vector<Case> cases = {
        {"not XML", "<<<", 500, "no XML document"},
        {"no envelope", "<a/>", 500, "no SOAP 1.1 envelope"},
        {"other namespace", envelope("<x:getAppEx xmlns:x=\"urn:other\"/>"), 500, "namespace"},
        {"unknown operation", envelope("<n:dropTables xmlns:n=\"" + ns + "\"/>"), 500,
         "Onbekende bewerking \"dropTables\"."},
        {"missing parameter",
         envelope("<n:getAppEx xmlns:n=\"" + ns + "\"><aLicentie>A</aLicentie></n:getAppEx>"), 500,
         "Parameter aPrefix ontbreekt bij getAppEx."},
        {"index no number",
         envelope("<n:getAppEx xmlns:n=\"" + ns +
                  "\"><aLicentie>A</aLicentie><aPrefix>A</aPrefix><aVersieIndex>x</aVersieIndex>"
                  "</n:getAppEx>"),
         500, "Parameter aVersieIndex van getAppEx is geen getal: \"x\"."},
        {"over 1 MiB", envelope(std::string((1 << 20) + 1, ' ')), 413, ""},
        {"reference to a missing element",
         envelope("<n:TestMe xmlns:n=\"" + ns + "\"><a href=\"#x\"/></n:TestMe>"), 500,
         "The request refers to the missing element #x"},
        {"more references than a call has",
         envelope("<n:getAppEx xmlns:n=\"" + ns + "\">" + references + "</n:getAppEx>" + referred),
         500, "The request holds more than 64 references"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::HttpResult result = test::Http(
            service.SoapUrl(), test::Post(c.body, {"Content-Type: text/xml; charset=\"utf-8\""}));
        EXPECT_EQ(result.status, c.status);
        // An empty fault means only the status is checked, since a 413 carries no SOAP answer.
        if (!c.fault.empty()) {
            EXPECT_NE(result.body.find("<faultstring>"), std::string::npos) << result.body;
            EXPECT_NE(result.body.find(c.fault), std::string::npos) << result.body;
        }
    }
    // The other path of the endpoint, for sites that keep the updater's default host.
    auto client =
        GetITreskWebservice(service.Url() + "/scripts/VadadoViz2010.exe/soap/ITreskWebservice");
    EXPECT_EQ(client->TestMe().rfind("Tresk update service ", 0), 0u);
    // After every bad request the service still answers and must stop with exit status 0.
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace tresk
