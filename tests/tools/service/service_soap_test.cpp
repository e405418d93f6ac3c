// tresk-service's six operations through the updater's own SOAP client, its licences,
// what it records and its answers to requests that are no calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ServiceTestSupport.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/u_TreskInterface.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using test::FailureOf;
using test::ServiceProcess;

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

TEST_F(ServiceSoap, EveryOperationAnswersAndTheCallsAreRecordedPerLicence) {
    ServiceProcess service(store_.path());
    auto client = Client(service);
    EXPECT_EQ(client->TestMe().rfind("Tresk update service ", 0), 0u);
    client->initEx("ZRT-1234-A", "ZRT", 0);
    TUpdateDefinities whole;
    whole.LoadFromXML(client->getApplication("ZRT-1234-A", "ZRT"));
    EXPECT_TRUE(whole.Enabled());
    TUpdateDefinities due;
    due.LoadFromXML(client->getAppEx("ZRT-1234-A", "ZRT", 0));
    ASSERT_EQ(due.Applicaties().Count(), 1);
    EXPECT_EQ(due.Applicaties().Items(0).VersionIndex(), 1);
    client->getAppEx("KLM-0042-B", "KLM", 1);
    client->log("ZRT-PROXYTEST-A", "ZRT", "Proxytest voltooid!!");
    client->MailTheLog("ZRT-1234-A", "Het werkt niet € é", "10:00 regel 1\r\n10:01 regel 2\r\n",
                       "Debian & <Linux>");

    // The report: one UTF-8 file with the four texts, below the licence's folder.
    const std::string reports = store_.file("reports/ZRT-1234-A");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string report = test::ReadFileBytes(files[0]);
    for (const std::string part : {"ZRT-1234-A", "Het werkt niet € é",
                                   "10:00 regel 1\r\n10:01 regel 2\r\n", "Debian & <Linux>"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part;
    }

    const test::ProgramRun status =
        test::RunProgram(TRESK_SERVICE_PATH, {"status", "--store", store_.path()});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    auto line = [&](const std::string& licence) {
        const size_t at = status.out.find("\n" + licence + " ");
        return at == std::string::npos
                   ? std::string()
                   : status.out.substr(at + 1, status.out.find('\n', at + 1) - at - 1);
    };
    // licence, last contact, reported index, up to date, reports
    EXPECT_THAT(line("ZRT-1234-A"),
                ::testing::MatchesRegex("ZRT-1234-A +20[0-9-]+T[0-9:]+Z +0 +no +1"));
    EXPECT_THAT(line("KLM-0042-B"),
                ::testing::MatchesRegex("KLM-0042-B +20[0-9-]+T[0-9:]+Z +1 +yes +0"));
    EXPECT_THAT(line("ZRT-PROXYTEST-A"),
                ::testing::MatchesRegex("ZRT-PROXYTEST-A +20.* +- +no +0"));
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_NE(service.Log().find("POST /soap/ITreskWebservice 200 "), std::string::npos);
}

TEST_F(ServiceSoap, ALicenceListRefusesUnknownLicencesAndWrongPrefixesInDutch) {
    test::WriteFileBytes(store_.file("licences.txt"), "# licence prefix\nZRT-1234-A  ZRT\n");
    ServiceProcess service(store_.path());
    auto client = Client(service);
    EXPECT_NO_THROW(client->getAppEx("zrt-1234-a", "ZRT", 0));
    EXPECT_EQ(FailureOf([&] { client->getAppEx("ZRT-9999-A", "ZRT", 0); }, "ESoapFault"),
              "Licentie \"ZRT-9999-A\" is niet bekend bij deze updateserver.");
    EXPECT_EQ(FailureOf([&] { client->initEx("ZRT-1234-A", "KLM", 0); }, "ESoapFault"),
              "Licentie \"ZRT-1234-A\" hoort niet bij applicatie \"KLM\".");
    EXPECT_EQ(FailureOf([&] { client->MailTheLog("ZRT-9999-A", "a", "b", "c"); }, "ESoapFault"),
              "Licentie \"ZRT-9999-A\" is niet bekend bij deze updateserver.");
    EXPECT_FALSE(std::filesystem::exists(store_.file("reports/ZRT-9999-A")));

    // The list is read again when it changes, without a restart.
    test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1234-A ZRT\nZRT-9999-A ZRT\n");
    EXPECT_NO_THROW(client->getAppEx("ZRT-9999-A", "ZRT", 0));
    // A broken list serves nobody rather than everybody.
    test::WriteFileBytes(store_.file("licences.txt"), "ZRT-1234-A\n");
    EXPECT_EQ(FailureOf([&] { client->getAppEx("ZRT-1234-A", "ZRT", 0); }, "ESoapFault"),
              "De updateserver kan de aanvraag nu niet verwerken.");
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
        if (!c.fault.empty()) {
            EXPECT_NE(result.body.find("<faultstring>"), std::string::npos) << result.body;
            EXPECT_NE(result.body.find(c.fault), std::string::npos) << result.body;
        }
    }
    // The other path of the endpoint, for sites that keep the updater's default host.
    auto client =
        GetITreskWebservice(service.Url() + "/scripts/VadadoViz2010.exe/soap/ITreskWebservice");
    EXPECT_EQ(client->TestMe().rfind("Tresk update service ", 0), 0u);
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace tresk
