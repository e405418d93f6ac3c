// The HTTP exchange of a call, against a plain capture server: the exact request bytes,
// and how HTTP errors, dead and stalled servers and oversized answers end a call.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ServiceTestSupport.h"
#include "core/service/ServiceFailure.h"
#include "core/service/SoapClient.h"
#include "core/service/u_TreskInterface.h"
#include "support/CaptureServer.h"
#include "support/Loopback.h"

namespace tresk {
namespace {

using test::CaptureServer;
using test::FailureOf;

// Builds a successful answer with prefixes S and ns, unlike the client's own, around inner placed
// in the operation's Response element. An empty inner is a procedure's answer.
std::string Answer(const std::string& operation, const std::string& inner) {
    return "<?xml version=\"1.0\"?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<S:Body><ns:" +
           operation + "Response xmlns:ns=\"urn:u_UpdWebsvcIntf-ITreskWebservice\">" + inner +
           "</ns:" + operation + "Response></S:Body></S:Envelope>";
}

// The code is written with the S: prefix, so "Client" gives S:Client; Server is the default.
std::string FaultAnswer(const std::string& faultString, const std::string& faultCode = "Server") {
    return "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
           "<faultcode>S:" +
           faultCode + "</faultcode><faultstring>" + faultString +
           "</faultstring></S:Fault></S:Body></S:Envelope>";
}

// How the user is told of the call's failure.
TServiceFailure ServiceFailureOfCall(const std::function<void()>& call) {
    // The failure category is taken from the thrown exception itself; a call that throws nothing
    // reports None.
    try {
        call();
    } catch (const std::exception& e) {
        return ServiceFailureOf(e);
    }
    return TServiceFailure::None;
}

TEST(SoapTransport, ACallIsOnePostWithExactlyTheseBytes) {
    test::ScopedProgramFolder program;
    // The canned answer is an initEx response without a return element, matching a procedure.
    CaptureServer server(CaptureServer::HttpResponse("HTTP/1.1 200 OK", Answer("initEx", "")));
    auto service = GetITreskWebservice(server.Url());
    service->initEx("ZRT-1234-A", "ZRT", 0);
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<NS1:initEx xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\">"
        "<aLicentie xsi:type=\"xsd:string\">ZRT-1234-A</aLicentie>"
        "<aApplicatiePrefix xsi:type=\"xsd:string\">ZRT</aApplicatiePrefix>"
        "<aVersion xsi:type=\"xsd:int\">0</aVersion>"
        "</NS1:initEx></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Exactly one request shows the call made no retry and no separate preliminary exchange.
    ASSERT_EQ(server.Requests().size(), 1u);
    // The whole request is compared, so header order, the quoted SOAPAction and Content-Length
    // equal to the body's byte count are all fixed.
    EXPECT_EQ(server.Requests()[0],
              "POST /soap/ITreskWebservice HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.Port()) +
                  "\r\n"
                  "Accept: */*\r\n"
                  "Content-Type: text/xml; charset=\"utf-8\"\r\n"
                  "SOAPAction: \"urn:u_UpdWebsvcIntf-ITreskWebservice#initEx\"\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "\r\n" +
                  body);

    // A long text goes at once, without waiting for a "100 Continue" first.
    const std::string longText(5000, 'x');
    // A 5000-character licence makes a body long enough that an HTTP client might otherwise ask
    // for 100 Continue first.
    service->initEx(longText, "ZRT", 0);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].find("Expect:"), std::string::npos);
    // The whole long text reached the server within the single request.
    EXPECT_NE(server.Requests()[1].find(longText + "</aLicentie>"), std::string::npos);
}

TEST(SoapTransport, AnHttpErrorRaisesTheFaultWhenItCarriesOneAndTheStatusOtherwise) {
    struct Case {
        const char* name;
        std::string response;
        const char* className;
        const char* message;
        TServiceFailure failure;
    };
    // Faults decide the category by their code: a Client fault means Refused, any other code
    // Unreachable. A fault is raised even under a 200 status. Without a fault, a non-200 status
    // (302 included, since redirects are not followed) raises ESoapHttpError naming the status
    // line, and a 200 carrying HTML raises ESoapResponseError.
    const Case cases[] = {
        {"500 with fault",
         CaptureServer::HttpResponse("HTTP/1.1 500 Internal Server Error",
                                     FaultAnswer("Toegang geweigerd")),
         "ESoapFault", "Toegang geweigerd", TServiceFailure::Unreachable},
        {"500 with the client's fault",
         CaptureServer::HttpResponse("HTTP/1.1 500 Internal Server Error",
                                     FaultAnswer("Licentie onbekend", "Client")),
         "ESoapFault", "Licentie onbekend", TServiceFailure::Refused},
        {"200 with fault", CaptureServer::HttpResponse("HTTP/1.1 200 OK", FaultAnswer("Fout")),
         "ESoapFault", "Fout", TServiceFailure::Unreachable},
        {"500 without fault",
         CaptureServer::HttpResponse("HTTP/1.1 500 Internal Server Error", "<h1>Oops</h1>",
                                     "text/html"),
         "ESoapHttpError", "The requested URL returned error: 500 Internal Server Error",
         TServiceFailure::Unreachable},
        {"404", CaptureServer::HttpResponse("HTTP/1.1 404 Not Found", ""), "ESoapHttpError",
         "The requested URL returned error: 404 Not Found", TServiceFailure::Unreachable},
        {"redirect not followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
         "ESoapHttpError", "The requested URL returned error: 302 Found",
         TServiceFailure::Unreachable},
        {"200 that is no SOAP answer",
         CaptureServer::HttpResponse("HTTP/1.1 200 OK", "<html>Welkom</html>", "text/html"),
         "ESoapResponseError", "The answer is no SOAP 1.1 envelope", TServiceFailure::Unreachable},
    };
    test::ScopedProgramFolder program;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, which serves its canned response to both calls below.
        CaptureServer server(c.response);
        auto service = GetITreskWebservice(server.Url());
        EXPECT_EQ(FailureOf([&] { service->getAppEx("K", "ZRT", 1); }, c.className), c.message);
        // The second call repeats the first so the same failure can be mapped to the category the
        // user is told of.
        EXPECT_EQ(ServiceFailureOfCall([&] { service->getAppEx("K", "ZRT", 1); }), c.failure);
    }
}

TEST(SoapTransport, AServerThatCannotBeReachedRaisesTheTransportsMessage) {
    test::ScopedProgramFolder program;
    // Nothing listens on this free port, so the connection is refused.
    const int port = test::FreeLoopbackPort();
    auto refused = GetITreskWebservice("http://127.0.0.1:" + std::to_string(port) + "/soap");
    // Only part of the message is checked, since the transport may add more text after the port.
    EXPECT_NE(FailureOf([&] { refused->TestMe(); }, "ESoapHttpError")
                  .find("Failed to connect to 127.0.0.1 port " + std::to_string(port)),
              std::string::npos);
    EXPECT_EQ(ServiceFailureOfCall([&] { refused->TestMe(); }), TServiceFailure::Unreachable);
    // A name that resolves nowhere: the computer has no network.
    auto nowhere = GetITreskWebservice("http://tresk-updates.invalid/soap");
    EXPECT_EQ(ServiceFailureOfCall([&] { nowhere->TestMe(); }), TServiceFailure::NoNetwork);
    // Only HTTP: an endpoint text naming a local file reads nothing.
    auto file = GetITreskWebservice("file:///etc/hostname");
    EXPECT_NE(FailureOf([&] { file->TestMe(); }, "ESoapHttpError"), "");
}

TEST(SoapTransport, AStalledServerIsGivenUp) {
    CaptureServer server("", CaptureServer::Mode::Stall);
    // A TSoapClient is used directly, rather than through GetITreskWebservice, so its transfer
    // limits can be changed.
    TSoapClient client;
    client.SetURL(server.Url());
    platform::TransferLimits limits;
    // The default is kept only to show that the wait ended far sooner than it would have.
    const auto defaultStall = limits.stallTimeout;
    limits.stallTimeout = std::chrono::milliseconds(300);
    client.HTTPWebNode().SetLimits(limits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { client.TestMe(); }, "ESoapHttpError"),
              "The transfer stalled: nothing received for 300 ms");
    // The limit set, not the transport's default, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, defaultStall / 10);
    // One request means the stalled call was given up, not retried.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(SoapTransport, AnAnswerAboveTheCapIsRefused) {
    const std::string big = Answer("TestMe", "<return>" + std::string(5000, 'x') + "</return>");
    const std::string withLength = CaptureServer::HttpResponse("HTTP/1.1 200 OK", big);
    // Without Content-Length the body ends when the connection closes, so the cap must also be
    // enforced while reading, not only from the header.
    const std::string withoutLength =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + big;
    for (const auto& response : {withLength, withoutLength}) {
        CaptureServer server(response);
        TSoapClient client;
        client.SetURL(server.Url());
        platform::TransferLimits limits;
        // 2000 is below the answer's size, so the answer is refused.
        limits.maxBodyBytes = 2000;
        client.HTTPWebNode().SetLimits(limits);
        EXPECT_EQ(FailureOf([&] { client.TestMe(); }, "ESoapHttpError"),
                  "The answer is larger than 2000 bytes");
        // With the cap equal to the answer's exact size the answer is accepted, so a body of
        // exactly maxBodyBytes passes.
        limits.maxBodyBytes = big.size();
        client.HTTPWebNode().SetLimits(limits);
        EXPECT_EQ(client.TestMe(), std::string(5000, 'x'));
    }
}

}  // namespace
}  // namespace tresk
