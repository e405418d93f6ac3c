// The address for the people who run the service, off unless asked for: /status (the
// fleet as a page) and /metrics (Prometheus text), both behind a token, given as a bearer
// token or as the password of HTTP basic authentication (so that a browser asks for it).
#pragma once

#include <memory>
#include <string>

#include "HttpTypes.h"
#include "ServiceMetrics.h"

namespace tresk::service {

class TAdminEndpoint {
public:
    // token: at least 16 characters; raises Exception otherwise. database: the service's
    // --database, empty for the store's own.
    TAdminEndpoint(std::string storeFolder, std::string token,
                   std::shared_ptr<const TServiceMetrics> metrics, std::string database = {});
    THttpReply Handle(const THttpRequest& request) const;

private:
    bool Authorised(const THttpRequest& request) const;

    std::string storeFolder_;
    std::string database_;
    std::string token_;
    std::shared_ptr<const TServiceMetrics> metrics_;
};

}  // namespace tresk::service
