// Where the calls go: WSDL.txt in the working folder, the update server, or the loopback
// service for an empty WSDL.txt.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "core/service/SoapClient.h"
#include "core/service/u_TreskInterface.h"
#include "support/CaptureServer.h"
#include "support/soap/TestSoapServer.h"

namespace tresk {
namespace {

using test::WriteFileBytes;

// Gives each test a program folder with no ProxySetting.ini, so calls go direct, and an empty
// working folder where WSDL.txt is looked for.
class EndpointTest : public ::testing::Test {
protected:
    test::ScopedProgramFolder program_;
    test::ScopedWorkingFolder work_;
};

TEST_F(EndpointTest, WithoutWsdlTxtTheUpdateServerIsUsed) {
    EXPECT_EQ(GetWSDL(), kDefaultEndpoint);
    EXPECT_EQ(std::string(kDefaultEndpoint).rfind("http://", 0), 0u);
    EXPECT_NE(
        std::string(kDefaultEndpoint).find("/scripts/VadadoViz2010.exe/soap/ITreskWebservice"),
        std::string::npos);
    auto client = std::dynamic_pointer_cast<TSoapClient>(GetITreskWebservice(GetWSDL()));
    ASSERT_TRUE(client);
    // The client built from the default text must keep that URL.
    EXPECT_EQ(client->URL(), kDefaultEndpoint);
}

TEST_F(EndpointTest, WsdlTxtGivesItsTextWithTheLineEndAndTheCallGoesToTheUrlWithout) {
    test::TestSoapServer server;
    server.SetResult("hier");
    WriteFileBytes(work_.dir().file("WSDL.txt"), server.Url() + "\n");
    // The "\n" comes back as "\r\n", and text without a line end gets "\r\n" appended. The call
    // still reaches the server, so the client uses the URL without the line end.
    EXPECT_EQ(GetWSDL(), server.Url() + "\r\n");
    EXPECT_EQ(GetITreskWebservice(GetWSDL())->TestMe(), "hier");

    // Read anew at each use.
    WriteFileBytes(work_.dir().file("WSDL.txt"), "http://127.0.0.1:1/elders");
    EXPECT_EQ(GetWSDL(), "http://127.0.0.1:1/elders\r\n");
}

TEST_F(EndpointTest, AnEmptyWsdlTxtSendsTheCallsToTheLoopbackService) {
    WriteFileBytes(work_.dir().file("WSDL.txt"), "");
    EXPECT_EQ(GetWSDL(), "");
    auto service = GetITreskWebservice(GetWSDL());
    // An empty text maps to this fixed loopback URL.
    EXPECT_EQ(std::dynamic_pointer_cast<TSoapClient>(service)->URL(),
              "http://127.0.0.1:44235/soap/ITreskWebservice");
    std::unique_ptr<test::CaptureServer> local;
    try {
        // Binding the fixed port can fail on a busy machine, so the test is skipped rather than
        // failed. The capture server answers 500, which must make TestMe throw.
        local = std::make_unique<test::CaptureServer>(
            test::CaptureServer::HttpResponse("HTTP/1.1 500 Internal Server Error", ""),
            test::CaptureServer::Mode::Answer, 44235);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port 44235 is in use here";
    }
    EXPECT_THROW(service->TestMe(), Exception);
    ASSERT_EQ(local->Requests().size(), 1u);
    // The one request received must be a POST to the service path.
    EXPECT_EQ(local->Requests()[0].rfind("POST /soap/ITreskWebservice HTTP/1.1\r\n", 0), 0u);
}

}  // namespace
}  // namespace tresk
