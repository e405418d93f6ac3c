// The fleet database of several service instances: a PostgreSQL database, whose tables
// the service makes and brings up to date itself. A lost connection is made anew at the
// next use, at most once a second, so that calls fail fast while the server is away.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "FleetDatabase.h"
#include "Postgres.h"

namespace tresk::store {

// The schema this build makes and knows; a database of a newer one is refused.
constexpr int kFleetSchemaVersion = 2;

class TPgFleetDatabase : public TFleetDatabase {
public:
    // Connects at once: raises EDatabaseUnreachable, or EStoreError for a newer schema.
    explicit TPgFleetDatabase(std::string url);

    void WriteContacts(const std::vector<TContact>& batch, std::time_t now) override;
    void PruneBefore(std::time_t before) override;
    std::vector<TLicenceContact> ReadContacts() override;
    std::vector<TWorkstation> ReadWorkstations(std::time_t now) override;
    std::optional<std::vector<int32_t>> RecordedReleases() override;
    void RecordRelease(const TRelease& release) override;
    bool KeepsReports() const override { return true; }
    void WriteReport(const TReport& report, const TReportLimits& limits, std::time_t now) override;
    std::vector<TStoredReport> ReadReports(const std::string& licence) override;
    std::optional<std::string> ReadReportText(int64_t id) override;

private:
    // The connection, made anew when it broke; raises while the server cannot be reached.
    TPgConnection& Connection();
    // Runs work on the connection; a connection that broke meanwhile is given up.
    template <typename Work>
    auto Use(Work&& work);
    void BringSchemaUpToDate(TPgConnection& connection);

    std::string url_;
    std::unique_ptr<TPgConnection> connection_;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::string lastFailure_;
};

}  // namespace tresk::store
