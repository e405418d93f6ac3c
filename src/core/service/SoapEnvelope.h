// SOAP 1.1 envelopes of the update service in RPC style with section 5 encoding: the request
// of one operation, and what its answer holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tresk {

constexpr const char* kTreskServiceNamespace = "urn:u_UpdWebsvcIntf-ITreskWebservice";

struct TSoapParam {
    std::string name;   // wire name, sent without namespace
    std::string type;   // "xsd:string" or "xsd:int"
    std::string value;  // the text of the element
};

std::string SoapAction(const std::string& operation);

// The whole UTF-8 document of the request.
std::string BuildSoapRequest(const std::string& operation, const std::vector<TSoapParam>& params);

// Raises ESoapFault when the body is a fault, with its faultstring.
void ThrowIfSoapFault(const std::string& body);

// The text of the answer's "return" element; nullopt when the answer has none (the
// procedures). Raises ESoapFault for a fault and ESoapResponseError when the body is no
// SOAP answer to the operation.
std::optional<std::string> ParseSoapResponse(const std::string& operation, const std::string& body);

}  // namespace tresk
