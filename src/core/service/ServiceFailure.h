// What kept a call to the update service from its answer, in the terms the user is told:
// no network at all, a service that cannot be reached or does not work, or a refused call.
#pragma once

#include <exception>

namespace tresk {

enum class TServiceFailure {
    None,
    NoNetwork,    // no name resolves, no route leads out
    Unreachable,  // no connection, no answer, an error status, or no answer of the service
    Refused,      // the service refused the call itself: the licence
    Interrupted,  // the user interrupted the call
};

// For an exception a call raised; what it cannot place counts as Unreachable.
TServiceFailure ServiceFailureOf(const std::exception& e);

}  // namespace tresk
