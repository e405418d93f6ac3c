// The fleet database of a single service: one SQLite file beside the store (write-ahead
// log, so that a status query reads while the service writes).
#pragma once

#include <memory>
#include <string>

#include "FleetDatabase.h"
#include "Sqlite.h"

namespace tresk::store {

class TSqliteFleetDatabase : public TFleetDatabase {
public:
    // reading: opened read-only, and a missing file reads as empty.
    TSqliteFleetDatabase(const std::string& file, bool reading);

    void WriteContacts(const std::vector<TContact>& batch, std::time_t now) override;
    void PruneBefore(std::time_t before) override;
    std::vector<TLicenceContact> ReadContacts() override;
    std::vector<TWorkstation> ReadWorkstations(std::time_t now) override;
    std::optional<std::vector<int32_t>> RecordedReleases() override { return std::nullopt; }
    // The folder renamed into releases/ is the record.
    void RecordRelease(const TRelease&) override {}
    // The store's reports/ folder keeps them.
    bool KeepsReports() const override { return false; }
    void WriteReport(const TReport&, const TReportLimits&, std::time_t) override;
    std::vector<TStoredReport> ReadReports(const std::string&) override { return {}; }
    std::optional<std::string> ReadReportText(int64_t) override { return std::nullopt; }

private:
    bool HasColumn(const std::string& table, const std::string& column);
    bool HasTable(const std::string& table);
    void WriteOutcome(const TContact& contact, const std::string& stamp);

    std::unique_ptr<TSqliteDatabase> db_;  // null: reading a file that is not there
    std::unique_ptr<TSqliteStatement> insert_;
    std::unique_ptr<TSqliteStatement> insertOutcome_;
};

}  // namespace tresk::store
