#include "core/service/SoapEnvelope.h"

#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/service/SoapErrors.h"
#include "platform/QuotedValue.h"

namespace tresk {

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

std::string LocalName(const pugi::xml_node& node) {
    const char* colon = std::strchr(node.name(), ':');
    return colon ? colon + 1 : node.name();
}

// The namespace a node's prefix is bound to, found on the node or its ancestors.
std::string NamespaceOf(const pugi::xml_node& node) {
    const char* colon = std::strchr(node.name(), ':');
    const std::string prefix = colon ? std::string(node.name(), colon) : "";
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (pugi::xml_attribute bound = at.attribute(declaration.c_str())) return bound.value();
    }
    return {};
}

bool IsSoapElement(const pugi::xml_node& node, const char* localName) {
    return node.type() == pugi::node_element && LocalName(node) == localName &&
           NamespaceOf(node) == kEnvelopeNamespace;
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, const std::string& localName) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
    }
    return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element) return child;
    }
    return {};
}

std::string TextOf(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// The Body of a SOAP 1.1 envelope, or an empty node when the document is none.
// kind names the document in the problem texts: "answer" or "request".
pugi::xml_node SoapBody(pugi::xml_document& doc, const std::string& body, const std::string& kind,
                        std::string& problem) {
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        problem = "The " + kind + " is no XML document: " + parsed.description();
        return {};
    }
    const pugi::xml_node envelope = doc.document_element();
    if (!IsSoapElement(envelope, "Envelope")) {
        problem = "The " + kind + " is no SOAP 1.1 envelope";
        return {};
    }
    // The first element named Body decides: looking further would look up the namespace of
    // every element so named, each a walk over the envelope's attributes.
    for (pugi::xml_node child : envelope.children()) {
        if (child.type() != pugi::node_element || LocalName(child) != "Body") continue;
        if (IsSoapElement(child, "Body")) return child;
        break;
    }
    problem = "The " + kind + "'s envelope has no Body";
    return {};
}

void ThrowFaultIn(const pugi::xml_node& soapBody) {
    const pugi::xml_node first = FirstElement(soapBody);
    if (IsSoapElement(first, "Fault")) {
        const std::string code = TextOf(ChildByLocalName(first, "faultcode"));
        throw ESoapFault(platform::QuotedValue(TextOf(ChildByLocalName(first, "faultstring"))),
                         code.substr(code.find(':') + 1));
    }
}

// Section 5 encoding may hand a value over by reference (href="#id") to an element
// elsewhere in Body. The elements are indexed by id once per document, so a document of
// many references costs a lookup each instead of a walk over Body each; their number and
// the length of a chain of references are bounded, so no document makes resolving costly.
class TReferences {
public:
    static constexpr size_t kMaxReferences = 64;
    static constexpr int kMaxChain = 4;

    // kind names the document in the problem texts: "answer" or "request".
    TReferences(const pugi::xml_node& soapBody, std::string kind)
        : soapBody_(soapBody), kind_(std::move(kind)) {}

    // The element node stands for: itself, or the element its reference leads to.
    template <typename Error>
    pugi::xml_node Resolve(pugi::xml_node node) {
        for (int hops = 0;; ++hops) {
            const std::string_view href = node.attribute("href").value();
            if (href.size() < 2 || href[0] != '#') return node;
            if (hops == kMaxChain) {
                throw Error("The " + kind_ + " chains more than " + std::to_string(kMaxChain) +
                            " references");
            }
            if (++resolved_ > kMaxReferences) {
                throw Error("The " + kind_ + " holds more than " + std::to_string(kMaxReferences) +
                            " references");
            }
            if (!indexed_) Index();
            auto found = byId_.find(href.substr(1));
            if (found == byId_.end()) {
                throw Error("The " + kind_ + " refers to the missing element " +
                            platform::QuotedValue(href));
            }
            node = found->second;
        }
    }

private:
    void Index() {
        for (pugi::xml_node candidate : soapBody_.children()) {
            // The first element of an id counts, as a walk in document order finds it.
            if (const char* id = candidate.attribute("id").value(); *id)
                byId_.emplace(id, candidate);
        }
        indexed_ = true;
    }

    pugi::xml_node soapBody_;
    std::string kind_;
    bool indexed_ = false;
    size_t resolved_ = 0;
    std::unordered_map<std::string_view, pugi::xml_node> byId_;
};

// Envelope and Body with the prefixes and the encoding style of both directions.
const std::string& EnvelopeOpen() {
    static const std::string open =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNamespace + "\" xmlns:xsd=\"" +
        kSchemaNamespace + "\" xmlns:xsi=\"" + kInstanceNamespace + "\" xmlns:SOAP-ENC=\"" +
        kEncodingNamespace + "\"><SOAP-ENV:Body SOAP-ENV:encodingStyle=\"" + kEncodingNamespace +
        "\">";
    return open;
}
constexpr std::string_view kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

enum class TEscape { Text, Attribute };

// The document is written as a string: the answers run to megabytes, which a DOM would
// first copy into its nodes and then write through a stream. A value ends at its first NUL.
// Control characters that XML 1.0 cannot carry at all are left out rather than making the
// whole document unreadable. A CR in a text would reach the peer as LF (XML line-end
// handling): as a character reference it arrives as sent; an attribute keeps no line ends.
void AppendEscaped(std::string& out, std::string_view value, TEscape escape) {
    const bool attribute = escape == TEscape::Attribute;
    // The bytes that may need more than copying, in either form.
    static constexpr auto special = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c) table[c] = true;
        for (unsigned char c : {'&', '<', '>', '"'}) table[c] = true;
        return table;
    }();
    size_t plain = 0;  // start of the run not yet appended
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (!special[c]) continue;
        std::string_view replacement;
        if (c == '&') {
            replacement = "&amp;";
        } else if (c == '<') {
            replacement = "&lt;";
        } else if (c == '>' && !attribute) {
            replacement = "&gt;";
        } else if (c == '"' && attribute) {
            replacement = "&quot;";
        } else if (c == '\r' && !attribute) {
            replacement = "&#13;";
        } else if (c == 0) {
            out.append(value, plain, i - plain);
            return;
        } else if (c >= 0x20 || (!attribute && (c == '\t' || c == '\n'))) {
            continue;
        }
        out.append(value, plain, i - plain).append(replacement);
        plain = i + 1;
    }
    out.append(value, plain, std::string_view::npos);
}

// An element without attributes around an escaped text.
std::string& AppendElement(std::string& out, std::string_view name, std::string_view content) {
    out.append("<").append(name).append(">");
    AppendEscaped(out, content, TEscape::Text);
    return out.append("</").append(name).append(">");
}

}  // namespace

std::string SoapAction(const std::string& operation) {
    return std::string(kTreskServiceNamespace) + "#" + operation;
}

std::string BuildSoapRequest(const std::string& operation, const std::vector<TSoapParam>& params) {
    std::string out = EnvelopeOpen();
    out.append("<NS1:").append(operation).append(" xmlns:NS1=\"").append(kTreskServiceNamespace);
    if (params.empty()) {
        out.append("\"/>");
    } else {
        out.append("\">");
        for (const auto& param : params) {
            out.append("<").append(param.name).append(" xsi:type=\"");
            AppendEscaped(out, param.type, TEscape::Attribute);
            out.append("\">");
            AppendEscaped(out, param.value, TEscape::Text);
            out.append("</").append(param.name).append(">");
        }
        out.append("</NS1:").append(operation).append(">");
    }
    return out.append(kEnvelopeClose);
}

void ThrowIfSoapFault(const std::string& body) {
    pugi::xml_document doc;
    std::string problem;
    if (const pugi::xml_node soapBody = SoapBody(doc, body, "answer", problem))
        ThrowFaultIn(soapBody);
}

std::optional<std::string> ParseSoapResponse(const std::string& operation,
                                             const std::string& body) {
    pugi::xml_document doc;
    std::string problem;
    const pugi::xml_node soapBody = SoapBody(doc, body, "answer", problem);
    if (!soapBody) throw ESoapResponseError(problem);
    ThrowFaultIn(soapBody);
    const pugi::xml_node answer = ChildByLocalName(soapBody, operation + "Response");
    if (!answer) throw ESoapResponseError("The answer holds no " + operation + "Response");
    pugi::xml_node result = ChildByLocalName(answer, "return");
    if (!result) result = FirstElement(answer);
    if (!result) return std::nullopt;
    result = TReferences(soapBody, "answer").Resolve<ESoapResponseError>(result);
    if (std::string(result.attribute("xsi:nil").value()) == "true") return std::string();
    return TextOf(result);
}

}  // namespace tresk

namespace tresk {

std::optional<std::string> TSoapCall::Param(const std::string& name) const {
    for (const auto& [paramName, text] : params) {
        if (paramName == name) return text;
    }
    return std::nullopt;
}

TSoapCall ParseSoapRequest(const std::string& body) {
    pugi::xml_document doc;
    std::string problem;
    const pugi::xml_node soapBody = SoapBody(doc, body, "request", problem);
    if (!soapBody) throw ESoapRequestError(problem);
    const pugi::xml_node call = FirstElement(soapBody);
    if (!call) throw ESoapRequestError("The request's Body holds no call");
    if (NamespaceOf(call) != kTreskServiceNamespace) {
        throw ESoapRequestError("The call " + LocalName(call) + " is not in the namespace " +
                                kTreskServiceNamespace);
    }
    TSoapCall parsed;
    parsed.operation = LocalName(call);
    TReferences references(soapBody, "request");
    for (pugi::xml_node param : call.children()) {
        if (param.type() != pugi::node_element) continue;
        const pugi::xml_node value = references.Resolve<ESoapRequestError>(param);
        parsed.params.emplace_back(LocalName(param), TextOf(value));
    }
    return parsed;
}

std::string BuildSoapResponse(const std::string& operation,
                              const std::optional<std::string>& result) {
    std::string out;
    // A definitions text is mostly markup, which grows into entities: one allocation.
    out.reserve(EnvelopeOpen().size() + kEnvelopeClose.size() + 2 * operation.size() + 128 +
                (result ? result->size() + result->size() / 2 : 0));
    out.append(EnvelopeOpen())
        .append("<NS1:")
        .append(operation)
        .append("Response xmlns:NS1=\"")
        .append(kTreskServiceNamespace);
    if (!result) return out.append("\"/>").append(kEnvelopeClose);
    out.append("\"><return xsi:type=\"xsd:string\">");
    AppendEscaped(out, *result, TEscape::Text);
    return out.append("</return></NS1:")
        .append(operation)
        .append("Response>")
        .append(kEnvelopeClose);
}

std::string BuildSoapFault(const std::string& faultCode, const std::string& faultString) {
    std::string out = EnvelopeOpen();
    out.append("<SOAP-ENV:Fault>");
    AppendElement(out, "faultcode", "SOAP-ENV:" + faultCode);
    AppendElement(out, "faultstring", faultString);
    return out.append("</SOAP-ENV:Fault>").append(kEnvelopeClose);
}

}  // namespace tresk
