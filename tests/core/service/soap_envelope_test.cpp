/*
 * Checks the SOAP 1.1 RPC/encoded envelope code on its own, without any network: the exact bytes
 * written for requests, responses and faults, the escaping every written value gets, and how
 * answers in other toolkits' forms are read. Requests that use href references are checked for the
 * limits on count, chain length and missing targets, and two hostile shapes are timed to show
 * parsing cost grows linearly. Fault answers surface their faultstring unchanged or cut when huge,
 * and text that is no SOAP answer to the call raises a response error.
 */
#include "core/service/SoapEnvelope.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/service/SoapErrors.h"
#include "support/Growth.h"

namespace tresk {
namespace {

// Every envelope the code writes starts with exactly these bytes, and kClose ends it, so
// expectations only spell out the call element between them.
const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string kClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(SoapEnvelope, TheRequestIsAnRpcEncodedCallWithTypedEscapedParameters) {
    // The action is the service namespace, a '#', then the operation name.
    EXPECT_EQ(SoapAction("initEx"), "urn:u_UpdWebsvcIntf-ITreskWebservice#initEx");
    // The first value traces every escaping rule at once: & becomes &amp;, < and > become
    // entities, the double quote stays, CR becomes &#13;, LF stays and the \x01 is dropped. An
    // empty value still gives an open and close tag pair.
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
    // A call without parameters is written as a self-closed element rather than an empty pair.
    EXPECT_EQ(BuildSoapRequest("TestMe", {}),
              kOpen + "<NS1:TestMe xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\"/>" + kClose);
}

// The bytes every writer of a value gives, kept as they were when a DOM wrote the envelope:
// markup characters as entities, quotes as they are, CR as a reference, other control
// characters left out, everything outside ASCII (even invalid UTF-8) unchanged, and the value
// ended at its first NUL.
TEST(SoapEnvelope, ValuesAreEscapedAsBefore) {
    // One value, and the exact text each writer must put inside the element for it.
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    };
    // The control-character case keeps only \x7f, since DEL is not among the characters left out,
    // and the NUL case stops at the NUL, so "voor\0na" is written as "voor".
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "Tresk 1.0", "Tresk 1.0"},
        {"ampersand", "a&b&&", "a&amp;b&amp;&amp;"},
        {"less than", "<DEF>", "&lt;DEF&gt;"},
        {"greater than", "a>b", "a&gt;b"},
        {"entity text", "&amp;", "&amp;amp;"},
        {"quotes", "\"dubbel\" 'enkel'", "\"dubbel\" 'enkel'"},
        {"line ends", "a\r\nb\rc\nd", "a&#13;\nb&#13;c\nd"},
        {"tab", "a\tb", "a\tb"},
        {"control characters", std::string("a\x01\x08\x0b\x0c\x1f\x7f", 7) + "b",
         "a\x7f"
         "b"},
        {"Latin-1 and beyond", "café € “X” 日本 😀", "café € “X” 日本 😀"},
        {"invalid UTF-8", "\xff\xfe\xc3(", "\xff\xfe\xc3("},
        {"NUL", std::string("voor\0na", 7), "voor"},
    };
    const std::string ns = "xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\"";
    // The same value goes through the response's return element, a request parameter and a
    // faultstring, so all three writers must escape identically.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildSoapResponse("getAppEx", c.value),
                  kOpen + "<NS1:getAppExResponse " + ns + "><return xsi:type=\"xsd:string\">" +
                      c.written + "</return></NS1:getAppExResponse>" + kClose);
        EXPECT_EQ(BuildSoapRequest("log", {{"aMessage", "xsd:string", c.value}}),
                  kOpen + "<NS1:log " + ns + "><aMessage xsi:type=\"xsd:string\">" + c.written +
                      "</aMessage></NS1:log>" + kClose);
        // The fault code is given bare and written with the envelope's SOAP-ENV prefix.
        EXPECT_EQ(BuildSoapFault("Client", c.value),
                  kOpen + "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>" +
                      c.written + "</faultstring></SOAP-ENV:Fault>" + kClose);
    }
    // A nullopt result is a procedure's answer: the response element is self-closed and carries no
    // return element.
    EXPECT_EQ(BuildSoapResponse("initEx", std::nullopt),
              kOpen + "<NS1:initExResponse " + ns + "/>" + kClose);
    // An attribute escapes its quote and keeps no control character at all.
    EXPECT_EQ(BuildSoapRequest("log", {{"a",
                                        "x&<>\"'\t\r\n\x01\x7f"
                                        "é",
                                        ""}}),
              kOpen + "<NS1:log " + ns +
                  "><a xsi:type=\"x&amp;&lt;>&quot;'\x7f"
                  "é\"></a></NS1:log>" +
                  kClose);
}

// Answers in the forms other SOAP toolkits write them.
TEST(SoapEnvelope, TheResultIsReadFromTheAnswersReturnElement) {
    // A nullopt result stands for an answer with no return value at all, as opposed to an empty
    // string.
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> result;
    };
    // The envelope uses the prefix soap rather than SOAP-ENV, so the reader must match the
    // envelope namespace URI, not a fixed prefix.
    const std::string env =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>";
    // The expectations trace how the reader handles each form. CDATA content joins the surrounding
    // text, leading spaces are kept and CR LF becomes LF. An href="#1" is resolved to the multiRef
    // with id 1. xsi:nil gives an empty string rather than nullopt. A child named result is read
    // like return, and an empty response element gives nullopt.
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
    // ParseSoapResponse takes the operation name so it can find that operation's Response element.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSoapResponse("getAppEx", c.body), c.result);
    }
}

// A request's body for the service's namespace: the call's content, then Body's other
// elements.
std::string Request(const std::string& call, const std::string& rest = "") {
    // The rest elements sit in Body after the call element, which is where multiRef targets of
    // references are looked up.
    return kOpen + "<NS1:getAppEx xmlns:NS1=\"urn:u_UpdWebsvcIntf-ITreskWebservice\">" + call +
           "</NS1:getAppEx>" + rest + kClose;
}

// n parameters, each a reference to its own element of Body.
std::string ManyReferences(int n) {
    // For n = 2 this gives parameters <p0 href="#i0"/><p1 href="#i1"/> and two multiRef elements
    // with ids i0 and i1, one reference and one target per parameter.
    std::string params, elements;
    for (int i = 0; i < n; ++i) {
        params += "<p" + std::to_string(i) + " href=\"#i" + std::to_string(i) + "\"/>";
        elements += "<multiRef id=\"i" + std::to_string(i) + "\">x</multiRef>";
    }
    return Request(params, elements);
}

TEST(SoapEnvelope, ReferencesInARequestAreFollowedWithinBounds) {
    // aLicentie refers to id a, which two elements carry, and the first one ("ZRT-1") is taken.
    // aVersieIndex goes #b then #c to reach "7", a chain of two references.
    const TSoapCall call = ParseSoapRequest(
        Request("<aLicentie href=\"#a\"/><aPrefix>ZRT</aPrefix><aVersieIndex href=\"#b\"/>",
                "<multiRef id=\"b\" href=\"#c\"/><multiRef id=\"a\">ZRT-1</multiRef>"
                "<multiRef id=\"a\">other</multiRef><multiRef id=\"c\">7</multiRef>"));
    EXPECT_EQ(call.Param("aLicentie"), "ZRT-1");
    EXPECT_EQ(call.Param("aVersieIndex"), "7");

    struct Case {
        const char* name;
        std::string body;
        std::string problem;
    };
    // The long chain is a to 1 to 2 to 3 to 4 to 5, five references in a row against a bound of 4.
    // The self-referring element is stopped by that same bound instead of looping, and 65
    // parameters pass the limit of 64 by one.
    const Case cases[] = {
        {"a missing element", Request("<a href=\"#9\"/>"),
         "The request refers to the missing element #9"},
        {"more references than a call has", ManyReferences(65),
         "The request holds more than 64 references"},
        {"a long chain",
         Request("<a href=\"#1\"/>",
                 "<r id=\"1\" href=\"#2\"/><r id=\"2\" href=\"#3\"/>"
                 "<r id=\"3\" href=\"#4\"/><r id=\"4\" href=\"#5\"/>"
                 "<r id=\"5\">x</r>"),
         "The request chains more than 4 references"},
        {"a loop", Request("<a href=\"#1\"/>", "<r id=\"1\" href=\"#1\"/>"),
         "The request chains more than 4 references"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseSoapRequest(c.body);
            // This is reached only when parsing returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const ESoapRequestError& e) {
            // The message names the problem exactly, including the bound that was exceeded.
            EXPECT_EQ(e.Message(), c.problem);
        }
    }
}

// Reading a document costs time in proportion to its size whatever its shape: eight times
// the elements may cost about eight times as long, not sixty-four.
TEST(SoapEnvelope, HostileRequestsCostTimeInProportionToTheirSize) {
    // make builds a document of the given size, so the same shape can be timed at two sizes.
    struct Shape {
        const char* name;
        std::function<std::string(int)> make;
    };
    // The second shape puts n namespace declarations on the root and n elements named Body under a
    // foreign prefix; only the final E:Body belongs to the envelope namespace.
    const Shape shapes[] = {
        {"every parameter a reference", ManyReferences},
        {"elements named Body beside many namespace declarations",
         [](int n) {
             std::string declarations, bodies;
             for (int i = 0; i < n; ++i) {
                 declarations += " xmlns:n" + std::to_string(i) + "=\"urn:n\"";
                 bodies += "<x:Body/>";
             }
             return "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"" +
                    declarations + ">" + bodies + "<E:Body/></E:Envelope>";
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Linear work grows about 4 times, quadratic about 16.
        const double growth = test::GrowthAtFourTimesTheSize(
            [&](int size) {
                // A refusal is expected for some shapes and is ignored, since only the time spent
                // before it matters here.
                try {
                    ParseSoapRequest(shape.make(size));
                } catch (const ESoapRequestError&) {
                }
            },
            4000);
        // 8 sits between linear growth (about 4) and quadratic growth (about 16), leaving room for
        // timing noise without letting quadratic work pass.
        EXPECT_LT(growth, 8.0);
    }
}

// The faultstring's double space, non-ASCII characters and trailing newline must all survive
// unchanged.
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
    // ThrowIfSoapFault raises only for a fault envelope; other text, such as a gateway's HTML
    // page, passes so later checks can report it.
    EXPECT_THROW(ThrowIfSoapFault(fault), ESoapFault);
    EXPECT_NO_THROW(ThrowIfSoapFault("<html>Bad gateway</html>"));
}

// A faultstring of any size gives a message of a few hundred characters, marked as cut.
TEST(SoapEnvelope, AHugeFaultstringIsQuotedCut) {
    // 1 << 20 is 1048576 bytes, the count the cut message must report.
    const std::string text(1 << 20, 'f');
    try {
        ParseSoapResponse(
            "initEx",
            "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><E:Fault>"
            "<faultcode>E:Server</faultcode><faultstring>" +
                text + "</faultstring></E:Fault></E:Body></E:Envelope>");
        FAIL() << "no exception";
    } catch (const ESoapFault& e) {
        // The message is the first 300 characters followed by the marker with the full byte count.
        EXPECT_EQ(e.Message(), text.substr(0, 300) + "...(cut, 1048576 bytes in all)");
    }
}

TEST(SoapEnvelope, AnAnswerThatIsNoSoapAnswerToTheCallRaises) {
    // In order, the cases are: nothing, HTML, an envelope without the SOAP 1.1 namespace, a SOAP
    // 1.2 envelope, an answer for another operation (initEx while getAppEx was called), and a
    // reference to a missing element.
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
        // All of these raise the response error rather than returning a result or a fault.
        EXPECT_THROW(ParseSoapResponse("getAppEx", body), ESoapResponseError);
    }
}

}  // namespace
}  // namespace tresk
