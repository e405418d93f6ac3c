// The six operations of the update service over SOAP: licences checked, calls recorded,
// definitions answered from the store's releases, helpdesk reports stored.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AnswerCache.h"
#include "HttpTypes.h"
#include "LicenceWatch.h"
#include "core/service/SoapEnvelope.h"
#include "store/ContactLog.h"
#include "store/ReleaseCatalog.h"
#include "store/StorePaths.h"

namespace tresk::service {

constexpr const char* kSoapPath = "/soap/ITreskWebservice";
constexpr const char* kSoapHostPath = "/scripts/VadadoViz2010.exe/soap/ITreskWebservice";

class TSoapEndpoint {
public:
    // filesUrl: where this service's /files is reached from the installations.
    TSoapEndpoint(store::TStorePaths paths, std::shared_ptr<store::TReleaseCatalog> catalog,
                  std::string filesUrl);
    THttpReply Handle(const THttpRequest& request);

private:
    // The whole answer envelope.
    TAnswerCache::Answer Dispatch(const TSoapCall& call, const std::string& remote);
    TAnswerCache::Answer Definitions(const std::string& operation, const std::string& prefix,
                                     int32_t versieIndex);
    void CheckLicence(const std::string& licence, const std::optional<std::string>& prefix);
    void Record(store::TContact contact);

    store::TStorePaths paths_;
    std::string filesUrl_;
    std::shared_ptr<store::TReleaseCatalog> catalog_;
    TLicenceWatch licences_;
    store::TContactLog contacts_;
    TAnswerCache answers_;
};

}  // namespace tresk::service
