// The service client against an independent SOAP implementation (gSOAP, RPC/encoded).
#include <gtest/gtest.h>

#include <thread>

#include "ServiceTestSupport.h"
#include "core/service/u_TreskInterface.h"
#include "support/soap/TestSoapServer.h"

namespace tresk {
namespace {

using test::FailureOf;
using test::RecordedCall;

class SoapClientTest : public ::testing::Test {
protected:
    test::ScopedProgramFolder program_;  // no ProxySetting.ini: no proxy
    test::TestSoapServer server_;
    // The endpoint text ends in CR LF, and every call below still reaches the server, so the
    // client must accept an endpoint with a trailing line end.
    std::shared_ptr<ITreskWebservice> service_ = GetITreskWebservice(server_.Url() + "\r\n");
};

// One expected value serves every operation that returns text, because the server answers each
// call with the same result set here.
TEST_F(SoapClientTest, EveryOperationReachesTheServiceWithItsArgumentsAndAction) {
    server_.SetResult("<Definities Versie=\"12\"/>");
    EXPECT_EQ(service_->TestMe(), "<Definities Versie=\"12\"/>");
    // initEx returns nothing, yet the server still records it as a call in sequence, which the
    // list below relies on.
    service_->initEx("ZRT-1234-A", "ZRT", 0);
    EXPECT_EQ(service_->getApplication("ZRT-1234-A", "ZRT"), "<Definities Versie=\"12\"/>");
    EXPECT_EQ(service_->getAppEx("ZRT-1234-A", "ZRT", -1), "<Definities Versie=\"12\"/>");
    service_->log("ZRT-PROXYTEST-A", "ZRT", "Proxytest voltooid!!");
    // The last text carries an ampersand and angle brackets, so it only arrives unchanged if the
    // client escapes markup and the server unescapes it.
    service_->MailTheLog("ZRT-1234-A", "Het werkt niet", "10:00 regel 1\r\n10:01 regel 2\r\n",
                         "Debian & <Linux>");

    // Each SOAPAction is this namespace followed by the operation's name, for example
    // "urn:u_UpdWebsvcIntf-ITreskWebservice#TestMe".
    const std::string ns = "urn:u_UpdWebsvcIntf-ITreskWebservice#";
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"TestMe", {}},
        {"initEx", {"ZRT-1234-A", "ZRT", "0"}},
        {"getApplication", {"ZRT-1234-A", "ZRT"}},
        {"getAppEx", {"ZRT-1234-A", "ZRT", "-1"}},
        {"log", {"ZRT-PROXYTEST-A", "ZRT", "Proxytest voltooid!!"}},
        {"MailTheLog",
         {"ZRT-1234-A", "Het werkt niet", "10:00 regel 1\r\n10:01 regel 2\r\n",
          "Debian & <Linux>"}},
    };
    // Calls are compared in the order sent, so a reordered or extra call fails the size or
    // per-index checks.
    const std::vector<RecordedCall> calls = server_.Calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(calls[i].operation, expected[i].first);
        EXPECT_EQ(calls[i].args, expected[i].second);
        EXPECT_EQ(calls[i].soapAction, ns + expected[i].first);
        // An empty via is what the server records when no proxy is involved, which matches the
        // program folder having no proxy settings.
        EXPECT_EQ(calls[i].via, "");
    }
}

TEST_F(SoapClientTest, TextsPassThroughWindows1252BothWays) {
    server_.SetResult("café € “aanhalingen” 日本");
    // Characters that Windows-1252 cannot hold (the two CJK characters, the ĳ ligature) come back
    // as one '?' each, while é, € and curly quotes survive in both directions.
    EXPECT_EQ(service_->getAppEx("Klant ĳ €", "ZRT", 3), "café € “aanhalingen” ??");
    EXPECT_EQ(server_.Calls().back().args, (std::vector<std::string>{"Klant ? €", "ZRT", "3"}));
}

TEST_F(SoapClientTest, AFaultRaisesItsFaultstringUnchanged) {
    server_.SetFault("Licentie “ĳ-1” is onbekend");
    // FailureOf runs the call and returns the message of the exception of the named class, so the
    // fault text must be passed on without any prefix or change.
    EXPECT_EQ(FailureOf([&] { service_->getAppEx("ĳ-1", "ZRT", 4); }, "ESoapFault"),
              "Licentie “ĳ-1” is onbekend");
    EXPECT_EQ(FailureOf([&] { service_->initEx("ĳ-1", "ZRT", 0); }, "ESoapFault"),
              "Licentie “ĳ-1” is onbekend");
}

// Both threads share one service object; if transfer state were shared, concurrent calls would mix
// answers or lose requests.
TEST_F(SoapClientTest, OneClientServesSeveralThreadsWithoutSharedTransferState) {
    server_.SetResult("ok");
    auto calls = [&] {
        for (int i = 0; i < 15; ++i) EXPECT_EQ(service_->getAppEx("K", "ZRT", i), "ok");
    };
    std::thread worker(calls);
    calls();
    worker.join();
    // The worker's 15 calls plus the 15 on this thread give 30; a lost or merged request would
    // lower the count.
    EXPECT_EQ(server_.Calls().size(), 30u);
}

}  // namespace
}  // namespace tresk
