// The failures of a call to the update service: the service's own fault, a failed HTTP
// exchange, and an answer that is no SOAP answer to the call.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace tresk {

// Message: the fault's faultstring, quoted as messages quote values (cut when very long).
class ESoapFault : public Exception {
public:
    explicit ESoapFault(const std::string& faultString) : Exception(faultString, "ESoapFault") {}
};

// Message: the transport's own text (no connection, name not resolved, HTTP error status).
class ESoapHttpError : public Exception {
public:
    explicit ESoapHttpError(const std::string& message) : Exception(message, "ESoapHttpError") {}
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
