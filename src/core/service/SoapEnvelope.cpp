#include "core/service/SoapEnvelope.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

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
pugi::xml_node SoapBody(pugi::xml_document& doc, const std::string& body, std::string& problem) {
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        problem = std::string("The answer is no XML document: ") + parsed.description();
        return {};
    }
    const pugi::xml_node envelope = doc.document_element();
    if (!IsSoapElement(envelope, "Envelope")) {
        problem = "The answer is no SOAP 1.1 envelope";
        return {};
    }
    for (pugi::xml_node child : envelope.children()) {
        if (IsSoapElement(child, "Body")) return child;
    }
    problem = "The answer's envelope has no Body";
    return {};
}

void ThrowFaultIn(const pugi::xml_node& soapBody) {
    const pugi::xml_node first = FirstElement(soapBody);
    if (IsSoapElement(first, "Fault")) {
        throw ESoapFault(platform::QuotedValue(TextOf(ChildByLocalName(first, "faultstring"))));
    }
}

// An encoded answer may hand its value over by reference to an element elsewhere in Body.
pugi::xml_node Dereference(const pugi::xml_node& node, const pugi::xml_node& soapBody) {
    const std::string href = node.attribute("href").value();
    if (href.size() < 2 || href[0] != '#') return node;
    const std::string id = href.substr(1);
    for (pugi::xml_node candidate : soapBody.children()) {
        if (candidate.attribute("id").value() == id) return candidate;
    }
    throw ESoapResponseError("The answer refers to the missing element " +
                             platform::QuotedValue(href));
}

}  // namespace

std::string SoapAction(const std::string& operation) {
    return std::string(kTreskServiceNamespace) + "#" + operation;
}

std::string BuildSoapRequest(const std::string& operation, const std::vector<TSoapParam>& params) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
    envelope.append_attribute("xmlns:SOAP-ENV") = kEnvelopeNamespace;
    envelope.append_attribute("xmlns:xsd") = kSchemaNamespace;
    envelope.append_attribute("xmlns:xsi") = kInstanceNamespace;
    envelope.append_attribute("xmlns:SOAP-ENC") = kEncodingNamespace;
    pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
    body.append_attribute("SOAP-ENV:encodingStyle") = kEncodingNamespace;
    pugi::xml_node call = body.append_child(("NS1:" + operation).c_str());
    call.append_attribute("xmlns:NS1") = kTreskServiceNamespace;
    for (const auto& param : params) {
        pugi::xml_node element = call.append_child(param.name.c_str());
        element.append_attribute("xsi:type") = param.type.c_str();
        element.append_child(pugi::node_pcdata).set_value(param.value.c_str());
    }
    // Control characters that XML 1.0 cannot carry at all are left out rather than making
    // the whole request unreadable.
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_skip_control_chars, pugi::encoding_utf8);
    // A bare CR would reach the service as LF (XML line-end handling): as a character
    // reference it arrives as sent. Raw output has a CR only inside the values.
    std::string request;
    for (char c : out.str()) {
        if (c == '\r') {
            request += "&#13;";
        } else {
            request += c;
        }
    }
    return request;
}

void ThrowIfSoapFault(const std::string& body) {
    pugi::xml_document doc;
    std::string problem;
    if (const pugi::xml_node soapBody = SoapBody(doc, body, problem)) ThrowFaultIn(soapBody);
}

std::optional<std::string> ParseSoapResponse(const std::string& operation,
                                             const std::string& body) {
    pugi::xml_document doc;
    std::string problem;
    const pugi::xml_node soapBody = SoapBody(doc, body, problem);
    if (!soapBody) throw ESoapResponseError(problem);
    ThrowFaultIn(soapBody);
    const pugi::xml_node answer = ChildByLocalName(soapBody, operation + "Response");
    if (!answer) throw ESoapResponseError("The answer holds no " + operation + "Response");
    pugi::xml_node result = ChildByLocalName(answer, "return");
    if (!result) result = FirstElement(answer);
    if (!result) return std::nullopt;
    result = Dereference(result, soapBody);
    if (std::string(result.attribute("xsi:nil").value()) == "true") return std::string();
    return TextOf(result);
}

}  // namespace tresk
