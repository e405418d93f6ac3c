/*
 * Builds the fleet view from the store, its licence list and the fleet database, and builds the
 * admin paths of helpdesk reports. ReadFleetStatus merges licences from the licence list and from
 * recorded contacts under their normal form. For each licence it attaches report links from the
 * database or from the reports folder. It then counts, for each release, the workstations whose
 * last session was at that index or above.
 */
#include "FleetStatus.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "LicenceWatch.h"
#include "platform/Text.h"
#include "store/ReleaseCatalog.h"
#include "store/Reports.h"
#include "store/StorePaths.h"

namespace tresk::service {

std::string ReportPath(const std::string& folder, const std::string& name) {
    auto encode = [](const std::string& part) {
        std::string out;
        for (unsigned char c : part) {
            // Every byte other than letters, digits and "-_." becomes %XX, so "a b" becomes
            // "a%20b". The admin server decodes the path before Report splits it.
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                out += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                out += escaped;
            }
        }
        return out;
    };
    return kReportsPath + encode(folder) + "/" + encode(name);
}

std::string ReportPath(int64_t id) {
    return kReportPath + std::to_string(id);
}

TFleetStatus ReadFleetStatus(const std::string& storeFolder, std::time_t now,
                             const std::string& database) {
    const store::TStorePaths paths(storeFolder);
    const std::unique_ptr<store::TFleetDatabase> fleet =
        store::OpenFleetDatabase(database, paths, true);
    store::TReleaseCatalog catalog(
        paths, {}, database.empty() ? nullptr : store::OpenFleetDatabase(database, paths, true));
    const auto snapshot = catalog.Current();
    const auto active = store::ActiveReleases(*snapshot, store::LocalStampNow());
    TFleetStatus status;
    // The last of the active releases counts as the newest.
    if (!active.empty()) status.newest = active.back()->index;

    // By licence in its normal form; a store of an older service may hold a licence in
    // several spellings, of which the latest call counts.
    std::map<std::string, store::TLicenceContact> licences;
    // Listed licences that never called are part of the fleet too.
    if (const auto list = TLicenceWatch(paths.Licences()).Current()) {
        for (const auto& [licence, prefix] : list->prefixByLicence)
            licences[licence].licence = licence;
    }
    for (store::TLicenceContact& contact : fleet->ReadContacts()) {
        // Normal form is trimmed and upper-case, so " acme" and "ACME" merge into one row.
        const std::string licence = platform::UpperCase(platform::Trim(contact.licence));
        store::TLicenceContact& known = licences[licence];
        // A listed licence that never called has an empty lastContact, so any real contact
        // replaces it. An equal time also replaces, and only an older one is skipped.
        if (contact.lastContact < known.lastContact) continue;
        known = std::move(contact);
        known.licence = licence;
    }
    for (const auto& [licence, contact] : licences) {
        TFleetStatus::TLicence row{
            licence, contact.lastContact, FleetLine(contact, status.newest), 0, {}};
        // With a database, reports are linked by number. Otherwise they are listed from the
        // licence's folder, labelled with the first 15 characters of the file name.
        if (fleet->KeepsReports()) {
            for (const store::TStoredReport& report : fleet->ReadReports(licence))
                row.reportLinks.push_back({ReportPath(report.id), report.received});
        } else {
            const std::string folder = store::LicenceFolderName(contact.licence);
            for (const std::string& name : store::ListReports(paths.Reports(), contact.licence))
                row.reportLinks.push_back({ReportPath(folder, name), name.substr(0, 15)});
        }
        row.reports = row.reportLinks.size();
        status.licences.push_back(std::move(row));
    }

    status.workstations = fleet->ReadWorkstations(now);
    for (const auto& release : snapshot->releases) {
        TFleetStatus::TRelease row{release->index, release->activate, release->description, false,
                                   0};
        for (const store::TRelease* a : active) row.active = row.active || a == release.get();
        for (const store::TWorkstation& w : status.workstations)
            row.workstationsAtOrAbove += w.last.index >= release->index;
        status.releases.push_back(std::move(row));
    }
    return status;
}

}  // namespace tresk::service
