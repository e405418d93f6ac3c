// ProxySetting.ini beside the program, and a real proxy (tinyproxy) between the client
// and the service.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "core/service/ProxySupport.h"
#include "core/service/u_TreskInterface.h"
#include "support/Loopback.h"
#include "support/TinyProxy.h"
#include "support/soap/TestSoapServer.h"

namespace tresk {
namespace {

using test::FailureOf;

TEST(ProxySettings, PasswordsAreStoredReversedOneCodeUnitLowerBehindOneCharacter) {
    // The first character is dropped, the rest is reversed and each code unit is raised by one.
    // "ab" keeps "b", giving "c". "X0/" keeps "0/", reversed "/0", giving "01". The non-ASCII case
    // shows the shift works on code units rather than bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"X", ""}, {"Xlhdgdf", "geheim"}, {"X0/", "01"}, {"Xè₫", "€é"}, {"ab", "c"}};
    for (const auto& [stored, password] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(DecodeProxyPassword(stored), password);
    }
}

TEST(ProxySettings, TheFileGivesAProxyOnlyWhenActiveAndTheTransferGetsItsServer) {
    struct Case {
        const char* name;
        std::string file;  // empty: no file
        bool active;
        int32_t port;
        std::string server, user, password, clientProxy;
    };
    // Section and key names ignore case, and URL is trimmed. Actief must be a nonzero number. Port
    // is -1 when missing or not a number, while 0 is kept. The transfer server is URL plus ":port"
    // only when a port was read, and there is no proxy at all when inactive.
    const Case cases[] = {
        {"no file", "", false, -1, "", "", "", ""},
        {"inactive", "[proxy]\nActief=0\nURL=p\nPort=8080\nNaam=n\nPass=Xa\n", false, -1, "", "",
         "", ""},
        {"not a number", "[proxy]\nActief=ja\nURL=p\n", false, -1, "", "", "", ""},
        {"no port", "[Proxy]\nActief=1\nURL=proxy.kantoor\n", true, -1, "proxy.kantoor", "", "",
         "proxy.kantoor"},
        {"port and credentials, upper-case section",
         "[PROXY]\nACTIEF=2\nurl= proxy.kantoor \nPORT=8080\nnaam=jan\npass=Xlhdgdf\n", true, 8080,
         "proxy.kantoor", "jan", "geheim", "proxy.kantoor:8080"},
        {"port 0 counts", "[Proxy]\nActief=1\nURL=p\nPort=0\n", true, 0, "p", "", "", "p:0"},
        {"port not a number", "[Proxy]\nActief=1\nURL=p\nPort=x\n", true, -1, "p", "", "", "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program folder per case keeps an earlier case's file from applying. An empty
        // file text writes nothing.
        test::ScopedProgramFolder program;
        if (!c.file.empty()) program.WriteProxySettings(c.file);
        const TProxySettings settings = ReadProxySettings();
        EXPECT_EQ(settings.Active, c.active);
        EXPECT_EQ(settings.Port, c.port);
        EXPECT_EQ(settings.Server, c.server);
        EXPECT_EQ(settings.UserName, c.user);
        EXPECT_EQ(settings.Password, c.password);
        const platform::TransferProxy proxy = TransferProxyOf(settings);
        EXPECT_EQ(proxy.kind, c.clientProxy.empty() ? platform::TransferProxy::Kind::None
                                                    : platform::TransferProxy::Kind::Server);
        EXPECT_EQ(proxy.server, c.clientProxy);
        EXPECT_EQ(proxy.userName, c.user);
        EXPECT_EQ(proxy.password, c.password);
    }
}

// An active proxy on loopback at the given port, with the stored (encoded) password written as-is.
std::string ProxyFile(int port, const std::string& user = "", const std::string& stored = "") {
    return "[Proxy]\r\nActief=1\r\nURL=127.0.0.1\r\nPort=" + std::to_string(port) +
           "\r\nNaam=" + user + "\r\nPass=" + stored + "\r\n";
}

TEST(ProxyTransport, CallsGoThroughTheConfiguredProxy) {
    test::ScopedProgramFolder program;
    test::TestSoapServer server;
    server.SetResult("via proxy");
    test::TinyProxy proxy;
    program.WriteProxySettings(ProxyFile(proxy.Port()));
    EXPECT_EQ(GetITreskWebservice(server.Url())->getAppEx("K", "ZRT", 1), "via proxy");
    // The via value recorded by the server shows whether the request passed through tinyproxy.
    EXPECT_NE(server.Calls().back().via.find("tinyproxy"), std::string::npos);

    // The settings are read when a client is built: an inactive proxy means a direct call.
    program.WriteProxySettings("[proxy]\r\nActief=0\r\nURL=127.0.0.1\r\nPort=1\r\n");
    // Only the new file changed between the two calls, so this proves it is reread when the client
    // is built.
    EXPECT_EQ(GetITreskWebservice(server.Url())->getAppEx("K", "ZRT", 1), "via proxy");
    EXPECT_EQ(server.Calls().back().via, "");

    // A proxy that is not there fails the call although the service is up.
    const int deadPort = test::FreeLoopbackPort();
    program.WriteProxySettings(ProxyFile(deadPort));
    EXPECT_NE(FailureOf([&] { GetITreskWebservice(server.Url())->TestMe(); }, "ESoapHttpError")
                  .find("port " + std::to_string(deadPort)),
              std::string::npos);
    // The failed call never reached the server, which still counts only the two earlier calls.
    EXPECT_EQ(server.Calls().size(), 2u);
}

TEST(ProxyTransport, AProxyThatAsksForCredentialsGetsThoseOfTheFile) {
    test::ScopedProgramFolder program;
    test::TestSoapServer server;
    server.SetResult("binnen");
    test::TinyProxy proxy("jan", "geheim");

    program.WriteProxySettings(ProxyFile(proxy.Port(), "jan", "Xlhdgdf"));
    EXPECT_EQ(GetITreskWebservice(server.Url())->TestMe(), "binnen");
    EXPECT_NE(server.Calls().back().via.find("tinyproxy"), std::string::npos);

    // Both attempts must be refused: "Xfdgdhl" decodes to a text other than the proxy's password,
    // and the empty pair sends no credentials.
    for (const auto& [user, stored] : {std::pair<std::string, std::string>{"jan", "Xfdgdhl"},
                                       std::pair<std::string, std::string>{"", ""}}) {
        SCOPED_TRACE("user \"" + user + "\"");
        program.WriteProxySettings(ProxyFile(proxy.Port(), user, stored));
        // tinyproxy answers 407 and closes at once; the unread request body then makes the
        // connection reset, and the transport reports whichever it saw first.
        const std::string message =
            FailureOf([&] { GetITreskWebservice(server.Url())->TestMe(); }, "ESoapHttpError");
        EXPECT_TRUE(message ==
                        "The requested URL returned error: 407 Proxy Authentication Required" ||
                    message == "Recv failure: Connection reset by peer")
            << message;
    }
    // Only the first, correctly authenticated call got through to the server.
    EXPECT_EQ(server.Calls().size(), 1u);
}

}  // namespace
}  // namespace tresk
