// THttpTransport: the HTTP side of the service client; one POST per call, through the
// configured proxy, within the limits of the platform's transfer.
#pragma once

#include <string>

#include "platform/Transfer.h"

namespace tresk {

struct THttpResponse {
    long status = 0;
    std::string reason;  // of the status line, e.g. "Internal Server Error"
    std::string body;
};

class THttpTransport {
public:
    void SetURL(const std::string& url) { FURL = url; }
    const std::string& URL() const { return FURL; }
    void SetProxy(const platform::TransferProxy& proxy) { FProxy = proxy; }
    const platform::TransferProxy& Proxy() const { return FProxy; }
    void SetLimits(const platform::TransferLimits& limits) { FLimits = limits; }
    // A site's own certificate authority for an https service; empty: the system's.
    void SetCAFile(const std::string& file) { FCAFile = file; }

    // Posts a SOAP 1.1 request. Any HTTP answer is returned (a redirect too: it is not
    // followed); raises ESoapHttpError when no answer came (connection, name, proxy,
    // limits).
    THttpResponse Post(const std::string& soapAction, const std::string& body) const;

private:
    std::string FURL;
    platform::TransferProxy FProxy;
    platform::TransferLimits FLimits;
    std::string FCAFile;
};

}  // namespace tresk
