// The six operations of the update service over SOAP: licences checked, calls recorded,
// definitions answered from the store's releases, helpdesk reports stored.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AnswerCache.h"
#include "AnswerTemplate.h"
#include "HttpTypes.h"
#include "LicenceWatch.h"
#include "ServiceMetrics.h"
#include "WindowCache.h"
#include "core/service/SoapEnvelope.h"
#include "store/ContactLog.h"
#include "store/ReleaseCatalog.h"
#include "store/Reports.h"
#include "store/StorePaths.h"

namespace tresk::service {

constexpr const char* kSoapPath = "/soap/ITreskWebservice";
constexpr const char* kSoapHostPath = "/scripts/VadadoViz2010.exe/soap/ITreskWebservice";

// What the calls may leave in the store.
struct TStoreLimits {
    store::TReportLimits reports;
    std::chrono::hours keepContacts{24 * 90};
    // Reports and calls are not written when less would be left on the store's file
    // system, so that publishing always has room.
    uint64_t diskReserve = uint64_t{512} << 20;
};

class TSoapEndpoint {
public:
    // filesUrl: where this service's /files is reached from the installations.
    // metrics hears of the calls recorded and of the writes that failed. fleet: where the
    // calls are recorded; reports: where helpdesk reports go when the database keeps them
    // (null: the store's reports/ folder); from now on both are the endpoint's alone.
    TSoapEndpoint(store::TStorePaths paths, std::shared_ptr<store::TReleaseCatalog> catalog,
                  std::string filesUrl, TStoreLimits limits,
                  std::shared_ptr<TServiceMetrics> metrics,
                  std::unique_ptr<store::TFleetDatabase> fleet,
                  std::unique_ptr<store::TFleetDatabase> reports = nullptr);
    ~TSoapEndpoint();
    TSoapEndpoint(const TSoapEndpoint&) = delete;
    TSoapEndpoint& operator=(const TSoapEndpoint&) = delete;
    THttpReply Handle(const THttpRequest& request);
    // From now on, and after every publish, the answers a new installation and one at the
    // release before the newest get are made before anybody asks.
    void StartPreparing();

private:
    // The whole answer envelope.
    THttpReply Dispatch(const TSoapCall& call, const std::string& remote);
    // offered, when given: the index of the newest release the answer holds, if any.
    THttpReply Definitions(const std::string& operation, const std::string& prefix,
                           int32_t versieIndex, std::optional<int32_t>* offered = nullptr);
    // The answer of a window of the active releases for prefix, made anew.
    std::string Answer(const std::string& operation,
                       const std::vector<const store::TRelease*>& active, store::TWindow window,
                       const std::string& prefix) const;
    // The same made with the prefix marker, once per window: key names the window.
    std::shared_ptr<const TAnswerTemplate> Template(
        const std::string& key, const std::string& operation,
        const std::vector<const store::TRelease*>& active, store::TWindow window);
    void Prepare();
    void CheckLicence(const std::string& licence, const std::optional<std::string>& prefix);
    void Record(store::TContact contact);
    void StoreReport(const store::TReport& report);
    // Whether bytes more leave the reserve free; says so in the log when that changes.
    bool Room(uint64_t bytes);

    store::TStorePaths paths_;
    std::string filesUrl_;
    TStoreLimits limits_;
    std::shared_ptr<store::TReleaseCatalog> catalog_;
    std::shared_ptr<TServiceMetrics> metrics_;
    TLicenceWatch licences_;
    store::TContactLog contacts_;
    TAnswerCache answers_;
    TMadeOnce<TAnswerTemplate> templates_;
    TWindowCache windows_;
    std::mutex preparingMutex_;
    std::condition_variable preparingWake_;
    bool stopping_ = false;
    std::thread preparer_;
    std::mutex reportsMutex_;  // one report at a time keeps the limits exact
    std::unique_ptr<store::TFleetDatabase> reportsDatabase_;  // under reportsMutex_
    std::atomic<bool> short_{false};
};

}  // namespace tresk::service
