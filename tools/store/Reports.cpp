/*
 * Stores helpdesk reports as text files, one folder per licence, and lists them. WriteReport first
 * asks MakeRoom to free space within the per-licence limit, then within the total across all
 * licence folders, each time on a fresh listing from ReportsIn. Only then does it write the file
 * whole, under a name built from the UTC time, the microseconds and a process-wide sequence.
 * Listings sort by file name, which begins with the time, so the oldest come first.
 */
#include "Reports.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "StoreError.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace tresk::store {

namespace {

// A report's file name is the time it was written, to the microsecond, and a sequence:
// their text order is their age.
struct StoredReport {
    std::string name;
    std::string path;
    bool operator<(const StoredReport& other) const { return name < other.name; }
};

// The reports in a licence's folder, or in every licence's folder below reports/; oldest
// first.
std::vector<StoredReport> ReportsIn(const std::string& folder, bool oneLicence) {
    std::vector<StoredReport> reports;
    auto add = [&reports](const fs::path& licenceFolder) {
        std::error_code error;
        for (fs::directory_iterator it(licenceFolder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".txt")
                reports.push_back({it->path().filename().string(), it->path().string()});
        }
    };
    if (oneLicence) {
        add(folder);
    } else {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory()) add(it->path());
        }
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

// Removes the oldest of reports until one more stays within limit; false when the limits
// refuse instead.
bool MakeRoom(std::vector<StoredReport> reports, size_t limit, const TReportLimits& limits) {
    // Room exists while fewer than limit stay, since the new report adds one.
    if (reports.size() < limit) return true;
    if (limits.refuseWhenFull || limit == 0) return false;
    // Enough go for the new one to fit: limit 20 with 20 stored gives surplus 1, leaving 19 plus
    // the new one.
    const size_t surplus = reports.size() - limit + 1;
    for (size_t i = 0; i < surplus; ++i) {
        std::error_code ignored;  // one removed by another writer meanwhile is gone too
        fs::remove(reports[i].path, ignored);
    }
    return true;
}

std::string Stamp(const char* format, std::time_t at) {
    return platform::FormatTime(at, format, platform::TimeZone::Utc);
}

}  // namespace

std::string LicenceFolderName(const std::string& licence) {
    std::string name;
    for (char c : licence) {
        // A "." passes only after another character, so ".." becomes "%2E." and no folder name can
        // be "." or "..".
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                           (c == '.' && !name.empty());
        if (plain) {
            name += c;
        } else {
            char escape[4];
            // escape holds "%XX" and its terminator: a "/" becomes "%2F".
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            name += escape;
        }
    }
    // An empty licence gets "%", which no other licence yields: each escape has three characters,
    // and a plain character stands for itself.
    return name.empty() ? "%" : name;
}

std::string WriteReport(const std::string& reportsDir, const TReport& report,
                        const TReportLimits& limits) {
    static std::atomic<unsigned> sequence{0};
    const std::string folder = reportsDir + "/" + LicenceFolderName(report.licence);
    if (!MakeRoom(ReportsIn(folder, true), limits.perLicence, limits)) {
        throw EReportsFull("The reports of \"" + report.licence + "\" are at their limit, " +
                           std::to_string(limits.perLicence));
    }
    // The total pass lists every licence folder afresh, after the per-licence pass may have
    // removed some, and removes the oldest by name whatever licence they belong to.
    if (!MakeRoom(ReportsIn(reportsDir, false), limits.total, limits)) {
        throw EReportsFull("The reports are at their limit, " + std::to_string(limits.total));
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw EStoreError("Cannot create \"" + folder + "\": " + error.message());

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    // Unique within the service (the sequence) and across restarts (the time).
    char micro[8];
    // Six digits, zero padded, so 5 microseconds reads "000005" and names of one second sort by
    // their fraction.
    std::snprintf(micro, sizeof micro, "%06lld", static_cast<long long>(micros));
    const std::string file = folder + "/" + Stamp("%Y%m%d-%H%M%S", seconds) + "-" + micro + "-" +
                             std::to_string(++sequence) + ".txt";
    const std::string text = ReportText(report, seconds);
    // The report appears whole or not at all; a failure here leaves removed any reports that made
    // room.
    if (!platform::ReplaceFileAtomically(file, text)) {
        throw EStoreError("Cannot write \"" + file + "\": " + std::strerror(errno));
    }
    return file;
}

std::string ReportText(const TReport& report, std::time_t received) {
    return "Licentie: " + report.licence + "\n" +
           "Ontvangen: " + Stamp("%Y-%m-%dT%H:%M:%SZ", received) + "\n" +
           "Adres: " + report.remote + "\n" + "\n--- Omschrijving ---\n" + report.omschrijving +
           "\n--- Logboek ---\n" + report.logFile + "\n--- Systeem ---\n" + report.extra + "\n";
}

size_t CountReports(const std::string& reportsDir, const std::string& licence) {
    // Counts by listing, so it reads the folder each time.
    return ListReports(reportsDir, licence).size();
}

std::vector<std::string> ListReports(const std::string& reportsDir, const std::string& licence) {
    std::vector<std::string> names;
    std::error_code error;
    // A licence without a folder yet fails to open it, which ends the loop with an empty list
    // rather than an error.
    for (fs::directory_iterator it(reportsDir + "/" + LicenceFolderName(licence), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".txt") names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tresk::store
