// The database the instances of a service share: the calls and outcomes of the
// installations, and, on a database server, which releases are published. SQLite beside
// the store by default; PostgreSQL (a "postgresql://" URL) for several instances.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Release.h"
#include "Reports.h"
#include "StorePaths.h"
#include "core/service/OutcomeText.h"

namespace tresk::store {

struct TContact {
    std::string licence;
    std::string prefix;
    std::string operation;         // initEx, getAppEx, log
    std::string remote;            // the caller's address
    std::optional<int32_t> index;  // the index it asked with (getAppEx) or sent (initEx)
    std::string message;           // log's text
    // getAppEx: the index of the newest release the answer held, when it held one; the
    // installation leaves the index it asked with for this one once its session succeeds.
    std::optional<int32_t> offered;
    // log: the session's outcome, when the message is an outcome line.
    std::optional<TOutcome> outcome;
};

// The last outcome a workstation reported, and how many of its sessions of the last
// seven days did not end well (an exit status other than 0, or failed entries).
struct TWorkstation {
    std::string licence;
    std::string workstation;
    std::string time;  // UTC, ISO 8601
    TOutcome last;
    int troubledLastWeek = 0;
};

struct TLicenceContact {
    std::string licence;
    std::string lastContact;               // UTC, ISO 8601
    std::optional<int32_t> reportedIndex;  // of its last getAppEx
    std::optional<int32_t> offeredIndex;   // what that call's answer raised it to
};

// A helpdesk report kept in the database.
struct TStoredReport {
    int64_t id = 0;
    std::string received;  // UTC, ISO 8601
};

// One connection: one thread at a time. Failures raise EStoreError, and
// EDatabaseUnreachable when trying again later may succeed.
class TFleetDatabase {
public:
    virtual ~TFleetDatabase() = default;

    // The calls of one batch, all or none, stamped with now.
    virtual void WriteContacts(const std::vector<TContact>& batch, std::time_t now) = 0;
    // Removes the calls and outcomes from before the time given.
    virtual void PruneBefore(std::time_t before) = 0;
    // Every licence that called, in licence order.
    virtual std::vector<TLicenceContact> ReadContacts() = 0;
    // Every workstation that reported an outcome, by licence and name; now: the time the
    // last week is counted back from.
    virtual std::vector<TWorkstation> ReadWorkstations(std::time_t now) = 0;

    // The indexes of the releases recorded as published, ascending; nullopt when the
    // store's releases folder is the record (SQLite).
    virtual std::optional<std::vector<int32_t>> RecordedReleases() = 0;
    // Records a release whose files are in place, with its signed statement if it has one.
    // Raises when it is recorded already.
    virtual void RecordRelease(const TRelease& release) = 0;

    // Whether the helpdesk reports are kept here (a database server: every instance sees
    // them); otherwise the store's reports/ folder keeps them.
    virtual bool KeepsReports() const = 0;
    // The report's text (ReportText), after the oldest made room as the limits say; raises
    // EReportsFull when they refuse it.
    virtual void WriteReport(const TReport& report, const TReportLimits& limits,
                             std::time_t now) = 0;
    // A licence's reports, oldest first, and one report's text (nullopt: no such report).
    virtual std::vector<TStoredReport> ReadReports(const std::string& licence) = 0;
    virtual std::optional<std::string> ReadReportText(int64_t id) = 0;
};

// What a service or a command opens: the SQLite file of the store when database is empty,
// otherwise the PostgreSQL database it names, its tables made or brought up to date.
// reading: the SQLite file is not made when missing (and reads as empty). Raises
// EStoreError when the database cannot be opened or is of a newer schema.
std::unique_ptr<TFleetDatabase> OpenFleetDatabase(const std::string& database,
                                                  const TStorePaths& paths, bool reading = false);

// Whether a --database value names a database server this service can use.
bool IsDatabaseUrl(const std::string& text);

// The PostgreSQL database of a URL, connected. Builds without libpq (Windows) raise
// EStoreError instead: there the fleet is the store's SQLite file.
std::unique_ptr<TFleetDatabase> OpenPgFleetDatabase(const std::string& url);

// The URL with its password, if it holds one, replaced by "***", for messages and logs.
std::string HidePassword(const std::string& url);

// UTC as "YYYY-MM-DDTHH:MM:SSZ": the stamps of calls and outcomes, whose text order is their
// time order.
std::string UtcStamp(std::time_t time);

}  // namespace tresk::store
