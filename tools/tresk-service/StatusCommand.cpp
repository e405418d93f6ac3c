#include "StatusCommand.h"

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
        const bool reported = contact.reportedIndex.has_value();
        const int32_t index = contact.reportedIndex.value_or(0);
        const bool upToDate = reported && (!anyActive || index >= newest);
        // What callers sent never reaches the terminal as control characters.
        std::fprintf(
            out, "%-24s %-22s %-8s %-11s %zu\n", store::Printable(key).c_str(),
            contact.lastContact.empty() ? "never" : store::Printable(contact.lastContact).c_str(),
            reported ? std::to_string(index).c_str() : "-", upToDate ? "yes" : "no",
            store::CountReports(paths.Reports(), contact.licence));
    }
}

}  // namespace tresk::service
