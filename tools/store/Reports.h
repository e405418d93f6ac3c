// Helpdesk reports: one UTF-8 text file per report, in a folder per licence, as many as
// the limits allow: per licence and in all, the oldest make room or the new one is refused.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "StoreError.h"

namespace tresk::store {

struct TReport {
    std::string licence;
    std::string omschrijving;  // the user's description
    std::string logFile;       // the activity list
    std::string extra;         // the system description
    std::string remote;
};

struct TReportLimits {
    size_t perLicence = 20;
    size_t total = 1000;
    bool refuseWhenFull = false;  // otherwise the oldest reports make room
};

// A report the limits leave no room for.
class EReportsFull : public EStoreError {
public:
    using EStoreError::EStoreError;
};

// The folder name of a licence below reports/, one per licence: characters other than
// letters, digits, "_" and "-", and a leading ".", are written as "%XX".
std::string LicenceFolderName(const std::string& licence);

// The stored text of a report: its licence, time and caller, then its three parts.
std::string ReportText(const TReport& report, std::time_t received);

// Stores the report, whole or not at all, after removing what the limits ask for; returns
// its path. Raises EReportsFull when the limits refuse it, EStoreError otherwise. Writers
// of one store take turns (the caller's task).
std::string WriteReport(const std::string& reportsDir, const TReport& report,
                        const TReportLimits& limits);

size_t CountReports(const std::string& reportsDir, const std::string& licence);
// The file names of a licence's reports, oldest first (their names begin with the time).
std::vector<std::string> ListReports(const std::string& reportsDir, const std::string& licence);

}  // namespace tresk::store
