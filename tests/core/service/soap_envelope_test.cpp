#include "core/service/SoapEnvelope.h"

#include <gtest/gtest.h>

#include "core/service/SoapErrors.h"

namespace tresk {
namespace {

const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string kClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(SoapEnvelope, TheRequestIsAnRpcEncodedCallWithTypedEscapedParameters) {
    EXPECT_EQ(SoapAction("initEx"), "urn:u_UpdWebsvcIntf-ITreskWebservice#initEx");
    const std::string request =
        BuildSoapRequest("getAppEx", {{"aLicentie", "xsd:string", "A&B <\"c\">\r\nd\x01"},
                                      {"aPrefix", "xsd:string", ""},
                                      {"aVersieIndex", "xsd:int", "-1"}});
    EXPECT_EQ(request,
              kOpen +
                  "<NS1:getAppEx xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\">"
                  "<aLicentie xsi:type=\"xsd:string\">A&amp;B &lt;\"c\"&gt;&#13;\nd</aLicentie>"
                  "<aPrefix xsi:type=\"xsd:string\"></aPrefix>"
                  "<aVersieIndex xsi:type=\"xsd:int\">-1</aVersieIndex>"
                  "</NS1:getAppEx>" +
                  kClose);
    EXPECT_EQ(BuildSoapRequest("TestMe", {}),
              kOpen + "<NS1:TestMe xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\"/>" + kClose);
}

// Answers in the forms other SOAP toolkits write them.
TEST(SoapEnvelope, TheResultIsReadFromTheAnswersReturnElement) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> result;
    };
    const std::string env =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>";
    const Case cases[] = {
        {"plain",
         env + "<m:getAppExResponse xmlns:m=\"urn:x\"><return>&lt;Def/&gt; é</return>"
               "</m:getAppExResponse></soap:Body></soap:Envelope>",
         "<Def/> é"},
        {"cdata and spaces",
         env + "<m:getAppExResponse xmlns:m=\"urn:x\"><return>  <![CDATA[<a>]]>"
               "\r\n</return></m:getAppExResponse></soap:Body></soap:Envelope>",
         "  <a>\n"},
        {"multi-reference",
         env + "<m:getAppExResponse xmlns:m=\"urn:x\"><return href=\"#1\"/>"
               "</m:getAppExResponse><multiRef id=\"1\">tekst</multiRef>"
               "</soap:Body></soap:Envelope>",
         "tekst"},
        {"nil",
         env + "<m:getAppExResponse xmlns:m=\"urn:x\"><return xsi:nil=\"true\"/>"
               "</m:getAppExResponse></soap:Body></soap:Envelope>",
         ""},
        {"other result name",
         env + "<getAppExResponse><result>r</result></getAppExResponse>"
               "</soap:Body></soap:Envelope>",
         "r"},
        {"procedure", env + "<m:getAppExResponse xmlns:m=\"urn:x\"/></soap:Body></soap:Envelope>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSoapResponse("getAppEx", c.body), c.result);
    }
}

TEST(SoapEnvelope, AFaultRaisesItsFaultstringUnchanged) {
    const std::string fault =
        "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><E:Fault>"
        "<faultcode>E:Server</faultcode><faultstring>Licentie  “X-1” onbekend 日本\n</faultstring>"
        "</E:Fault></E:Body></E:Envelope>";
    try {
        ParseSoapResponse("initEx", fault);
        FAIL() << "no exception";
    } catch (const ESoapFault& e) {
        EXPECT_EQ(e.Message(), "Licentie  “X-1” onbekend 日本\n");
        EXPECT_EQ(e.ClassName(), "ESoapFault");
    }
    EXPECT_THROW(ThrowIfSoapFault(fault), ESoapFault);
    EXPECT_NO_THROW(ThrowIfSoapFault("<html>Bad gateway</html>"));
}

// A faultstring of any size gives a message of a few hundred characters, marked as cut.
TEST(SoapEnvelope, AHugeFaultstringIsQuotedCut) {
    const std::string text(1 << 20, 'f');
    try {
        ParseSoapResponse(
            "initEx",
            "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><E:Fault>"
            "<faultcode>E:Server</faultcode><faultstring>" +
                text + "</faultstring></E:Fault></E:Body></E:Envelope>");
        FAIL() << "no exception";
    } catch (const ESoapFault& e) {
        EXPECT_EQ(e.Message(), text.substr(0, 300) + "...(cut, 1048576 bytes in all)");
    }
}

TEST(SoapEnvelope, AnAnswerThatIsNoSoapAnswerToTheCallRaises) {
    const std::string cases[] = {
        "",
        "<html><body>Service Unavailable</body></html>",
        "<Envelope><Body><getAppExResponse><return>x</return></getAppExResponse></Body></Envelope>",
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>",
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<initExResponse/></s:Body></s:Envelope>",
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<getAppExResponse><return href=\"#9\"/></getAppExResponse></s:Body></s:Envelope>",
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ParseSoapResponse("getAppEx", body), ESoapResponseError);
    }
}

}  // namespace
}  // namespace tresk
