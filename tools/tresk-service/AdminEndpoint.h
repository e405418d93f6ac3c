// The address for the people who run the service, off unless asked for: /status (the
// fleet as a page, with its helpdesk reports below /reports/) and /metrics (Prometheus
// text), all behind a token, given as a bearer
// token or as the password of HTTP basic authentication (so that a browser asks for it).
#pragma once

#include <sys/types.h>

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
    // Larger than any report the service stores.
    static constexpr off_t kMaxReportBytes = 64 << 20;

    bool Authorised(const THttpRequest& request) const;
    // A helpdesk report: "FOLDER/NAME" below the store's reports/.
    THttpReply Report(const std::string& folderAndName) const;
    // A helpdesk report kept in the database, by its number.
    THttpReply DatabaseReport(const std::string& id) const;

    std::string storeFolder_;
    std::string database_;
    std::string token_;
    std::shared_ptr<const TServiceMetrics> metrics_;
};

}  // namespace tresk::service
