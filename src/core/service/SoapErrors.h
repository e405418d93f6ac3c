// The failures of a call to the update service: the service's own fault, a failed HTTP
// exchange, and an answer that is no SOAP answer to the call.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace tresk {

// Message: the fault's faultstring, quoted as messages quote values (cut when very long).
// Code: the local name of its faultcode ("Client" when the call itself was refused).
class ESoapFault : public Exception {
public:
    explicit ESoapFault(const std::string& faultString, const std::string& faultCode = "")
        : Exception(faultString, "ESoapFault"), faultCode_(faultCode) {}
    const std::string& FaultCode() const { return faultCode_; }

private:
    std::string faultCode_;
};

// Message: the transport's own text (no connection, name not resolved, HTTP error status).
class ESoapHttpError : public Exception {
public:
    enum class Cause { Service, NoNetwork, Interrupted };

    explicit ESoapHttpError(const std::string& message, Cause cause = Cause::Service)
        : Exception(message, "ESoapHttpError"), cause_(cause) {}
    // Whether the service failed, the computer has no network, or the user interrupted.
    Cause WhyFailed() const { return cause_; }

private:
    Cause cause_;
};

class ESoapResponseError : public Exception {
public:
    explicit ESoapResponseError(const std::string& message)
        : Exception(message, "ESoapResponseError") {}
};

// A request that the service cannot take as a call: no envelope, no operation.
class ESoapRequestError : public Exception {
public:
    explicit ESoapRequestError(const std::string& message)
        : Exception(message, "ESoapRequestError") {}
};

}  // namespace tresk
