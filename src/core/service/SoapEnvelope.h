// SOAP 1.1 envelopes of the update service in RPC style with section 5 encoding: the request
// of one operation, and what its answer holds.
#pragma once

#include <optional>
#include <string>
#include <utility>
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

// The service's side of the same exchange.

struct TSoapCall {
    std::string operation;
    std::vector<std::pair<std::string, std::string>> params;  // wire name, text; in order

    // The text of the first parameter of that name; nullopt when the call has none.
    std::optional<std::string> Param(const std::string& name) const;
};

// The call a request carries. Raises ESoapRequestError when the body is no SOAP 1.1
// envelope whose Body holds an element in the service's namespace.
TSoapCall ParseSoapRequest(const std::string& body);

// The answer to an operation: its "return" element when there is a result, an empty
// answer element for the procedures.
std::string BuildSoapResponse(const std::string& operation,
                              const std::optional<std::string>& result);

// faultCode without prefix: "Client" or "Server".
std::string BuildSoapFault(const std::string& faultCode, const std::string& faultString);

}  // namespace tresk
