// Helpdesk reports: one UTF-8 text file per report, in a folder per licence.
#pragma once

#include <cstddef>
#include <string>

namespace tresk::store {

struct TReport {
    std::string licence;
    std::string omschrijving;  // the user's description
    std::string logFile;       // the activity list
    std::string extra;         // the system description
    std::string remote;
};

// The folder name of a licence below reports/: characters other than letters, digits,
// ".", "_" and "-" become "_", and it never starts with ".".
std::string LicenceFolderName(const std::string& licence);

// Stores the report, whole or not at all; returns its path. Raises EStoreError.
std::string WriteReport(const std::string& reportsDir, const TReport& report);

size_t CountReports(const std::string& reportsDir, const std::string& licence);

}  // namespace tresk::store
