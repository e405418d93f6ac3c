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
    for (pugi::xml_node child : envelope.children()) {
        if (IsSoapElement(child, "Body")) return child;
    }
    problem = "The " + kind + "'s envelope has no Body";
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

// Envelope and Body with the prefixes and the encoding style of both directions.
pugi::xml_node StartEnvelope(pugi::xml_document& doc) {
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
    return body;
}

std::string SaveEnvelope(const pugi::xml_document& doc) {
    // Control characters that XML 1.0 cannot carry at all are left out rather than making
    // the whole document unreadable.
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_skip_control_chars, pugi::encoding_utf8);
    // A bare CR would reach the peer as LF (XML line-end handling): as a character
    // reference it arrives as sent. Raw output has a CR only inside the values.
    const std::string raw = out.str();
    std::string document;
    document.reserve(raw.size() + raw.size() / 32);
    size_t from = 0;
    for (size_t cr = raw.find('\r'); cr != std::string::npos; cr = raw.find('\r', from)) {
        document.append(raw, from, cr - from).append("&#13;");
        from = cr + 1;
    }
    document.append(raw, from, std::string::npos);
    return document;
}

}  // namespace

std::string SoapAction(const std::string& operation) {
    return std::string(kTreskServiceNamespace) + "#" + operation;
}

std::string BuildSoapRequest(const std::string& operation, const std::vector<TSoapParam>& params) {
    pugi::xml_document doc;
    pugi::xml_node call = StartEnvelope(doc).append_child(("NS1:" + operation).c_str());
    call.append_attribute("xmlns:NS1") = kTreskServiceNamespace;
    for (const auto& param : params) {
        pugi::xml_node element = call.append_child(param.name.c_str());
        element.append_attribute("xsi:type") = param.type.c_str();
        element.append_child(pugi::node_pcdata).set_value(param.value.c_str());
    }
    return SaveEnvelope(doc);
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
    result = Dereference(result, soapBody);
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
    for (pugi::xml_node param : call.children()) {
        if (param.type() != pugi::node_element) continue;
        const pugi::xml_node value = Dereference(param, soapBody);
        parsed.params.emplace_back(LocalName(param), TextOf(value));
    }
    return parsed;
}

std::string BuildSoapResponse(const std::string& operation,
                              const std::optional<std::string>& result) {
    pugi::xml_document doc;
    pugi::xml_node answer =
        StartEnvelope(doc).append_child(("NS1:" + operation + "Response").c_str());
    answer.append_attribute("xmlns:NS1") = kTreskServiceNamespace;
    if (result) {
        pugi::xml_node element = answer.append_child("return");
        element.append_attribute("xsi:type") = "xsd:string";
        element.append_child(pugi::node_pcdata).set_value(result->c_str());
    }
    return SaveEnvelope(doc);
}

std::string BuildSoapFault(const std::string& faultCode, const std::string& faultString) {
    pugi::xml_document doc;
    pugi::xml_node fault = StartEnvelope(doc).append_child("SOAP-ENV:Fault");
    fault.append_child("faultcode")
        .append_child(pugi::node_pcdata)
        .set_value(("SOAP-ENV:" + faultCode).c_str());
    fault.append_child("faultstring")
        .append_child(pugi::node_pcdata)
        .set_value(faultString.c_str());
    return SaveEnvelope(doc);
}

}  // namespace tresk
