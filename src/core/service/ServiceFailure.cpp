/*
 * Maps the exception a call raised onto the failure kinds shown to the user, by its exception type
 * and, for a fault, by its fault code.
 */
#include "core/service/ServiceFailure.h"

#include "core/service/SoapErrors.h"

namespace tresk {

TServiceFailure ServiceFailureOf(const std::exception& e) {
    // Fault codes are compared with exact case.
    if (const auto* fault = dynamic_cast<const ESoapFault*>(&e)) {
        // A fault of the service itself (Server, Receiver) says it does not work now.
        const bool refused = fault->FaultCode() == "Client" || fault->FaultCode() == "Sender";
        return refused ? TServiceFailure::Refused : TServiceFailure::Unreachable;
    }
    if (const auto* http = dynamic_cast<const ESoapHttpError*>(&e)) {
        switch (http->WhyFailed()) {
            case ESoapHttpError::Cause::NoNetwork:
                return TServiceFailure::NoNetwork;
            case ESoapHttpError::Cause::Interrupted:
                return TServiceFailure::Interrupted;
            case ESoapHttpError::Cause::Service:
                // A transfer that failed for another cause falls through to Unreachable, like any
                // unknown exception.
                break;
        }
    }
    return TServiceFailure::Unreachable;
}

}  // namespace tresk
