/*
 * Builds one SOAP POST from the transport's URL, proxy, limits and CA file, and collects the
 * answer's body into the response. A transfer that got no answer becomes an ESoapHttpError.
 */
#include "core/service/HttpTransport.h"

#include "core/service/SoapErrors.h"
#include "platform/Interrupt.h"
#include "platform/TransferError.h"

namespace tresk {

THttpResponse THttpTransport::Post(const std::string& soapAction, const std::string& body) const {
    platform::TransferRequest request;
    request.method = platform::TransferMethod::Post;
    request.url = FURL;
    request.headers = {"Content-Type: text/xml; charset=\"utf-8\"",
                       "SOAPAction: \"" + soapAction + "\""};
    request.body = body;
    // A redirect comes back to the caller as its own status.
    request.followRedirects = false;
    request.proxy = FProxy;
    request.limits = FLimits;
    request.caFile = FCAFile;

    THttpResponse response;
    platform::TransferHandlers handlers;
    handlers.sink = [&response](std::string_view bytes) { response.body.append(bytes); };
    // A user who interrupts the program does not wait for the service's answer.
    handlers.abort = [] { return platform::InterruptRequested(); };
    try {
        const platform::TransferResponse answer = platform::RunTransfer(request, handlers);
        response.status = answer.status;
        response.reason = answer.reason;
    } catch (const platform::ETransferError& e) {
        using Cause = ESoapHttpError::Cause;
        // Aborted is tested first, so an interrupted call is reported as such even when the
        // network was also gone; anything else counts as a service failure.
        throw ESoapHttpError(e.Message(), e.WasAborted()       ? Cause::Interrupted
                                          : e.NetworkMissing() ? Cause::NoNetwork
                                                               : Cause::Service);
    }
    return response;
}

}  // namespace tresk
