#include "StatusCommand.h"

#include <ctime>
#include <map>
#include <optional>

#include "LicenceWatch.h"
#include "platform/Text.h"
#include "store/ContactLog.h"
#include "store/Printable.h"
#include "store/ReleaseCatalog.h"
#include "store/Reports.h"
#include "store/StorePaths.h"

namespace tresk::service {

TFleetLine FleetLine(const store::TLicenceContact& contact, std::optional<int32_t> newest) {
    if (!contact.reportedIndex) return {"-", "no"};
    const int32_t asked = *contact.reportedIndex;
    auto current = [&](int32_t index) { return !newest || index >= *newest; };
    // Offered more, the installation is at the index it asked with until its session
    // succeeds, and at the one offered after: which one, its next call tells.
    if (contact.offeredIndex && *contact.offeredIndex > asked) {
        const int32_t offered = *contact.offeredIndex;
        return {std::to_string(asked) + ".." + std::to_string(offered), current(asked) ? "yes"
                                                                        : current(offered)
                                                                            ? "offered"
                                                                            : "no"};
    }
    return {std::to_string(asked), current(asked) ? "yes" : "no"};
}

namespace {

void PrintWorkstations(const std::vector<store::TWorkstation>& workstations,
                       std::optional<int32_t> newest, std::FILE* out) {
    if (workstations.empty()) return;
    // How each workstation's last session ended, as its updater told it.
    std::fprintf(out, "\n%-24s %-20s %-22s %-16s %-4s %-5s %-6s %-11s %-12s %s\n", "LICENCE",
                 "WORKSTATION", "LAST SESSION", "ENDED", "EXIT", "CODE", "INDEX", "UP TO DATE",
                 "FAILED/FILES", "BAD SESSIONS (7 DAYS)");
    for (const store::TWorkstation& w : workstations) {
        const bool current = !newest || w.last.index >= *newest;
        char code[8] = "-";
        if (w.last.code) std::snprintf(code, sizeof code, "%04X", *w.last.code);
        const std::string failed =
            std::to_string(w.last.failures) + "/" + std::to_string(w.last.files);
        std::fprintf(out, "%-24s %-20s %-22s %-16s %-4d %-5s %-6d %-11s %-12s %d\n",
                     store::Printable(w.licence).c_str(), store::Printable(w.workstation).c_str(),
                     store::Printable(w.time).c_str(), store::Printable(w.last.end).c_str(),
                     w.last.exitStatus, code, w.last.index, current ? "yes" : "no", failed.c_str(),
                     w.troubledLastWeek);
    }
}

}  // namespace

void PrintStatus(const std::string& storeFolder, std::FILE* out) {
    const store::TStorePaths paths(storeFolder);
    store::TReleaseCatalog catalog(paths);
    const auto snapshot = catalog.Current();
    const auto active = store::ActiveReleases(*snapshot, store::LocalStampNow());
    const bool anyActive = !active.empty();
    const int32_t newest = anyActive ? active.back()->index : 0;

    // By licence in its normal form; a store of an older service may hold a licence in
    // several spellings, of which the latest call counts.
    std::map<std::string, store::TLicenceContact> fleet;
    // Listed licences that never called are part of the fleet too.
    if (const auto list = TLicenceWatch(paths.Licences()).Current()) {
        for (const auto& [licence, prefix] : list->prefixByLicence)
            fleet[licence].licence = licence;
    }
    for (store::TLicenceContact& contact : store::ReadContacts(paths.Contacts())) {
        const std::string licence = platform::UpperCase(platform::Trim(contact.licence));
        store::TLicenceContact& known = fleet[licence];
        if (contact.lastContact < known.lastContact) continue;
        known = std::move(contact);
        known.licence = licence;
    }

    std::fprintf(out, "newest active release: %s\n\n",
                 anyActive ? std::to_string(newest).c_str() : "none");
    std::fprintf(out, "%-24s %-22s %-8s %-11s %s\n", "LICENCE", "LAST CONTACT", "INDEX",
                 "UP TO DATE", "REPORTS");
    for (const auto& [key, contact] : fleet) {
        const TFleetLine line =
            FleetLine(contact, anyActive ? std::optional(newest) : std::nullopt);
        // What callers sent never reaches the terminal as control characters.
        std::fprintf(
            out, "%-24s %-22s %-8s %-11s %zu\n", store::Printable(key).c_str(),
            contact.lastContact.empty() ? "never" : store::Printable(contact.lastContact).c_str(),
            line.index.c_str(), line.upToDate.c_str(),
            store::CountReports(paths.Reports(), contact.licence));
    }
    PrintWorkstations(store::ReadWorkstations(paths.Contacts(), std::time(nullptr)),
                      anyActive ? std::optional(newest) : std::nullopt, out);
}

}  // namespace tresk::service
