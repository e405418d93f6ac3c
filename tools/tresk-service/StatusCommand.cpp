/*
 * Prints the fleet report: the newest active release, one line per licence with its last contact,
 * index, up-to-date state and report count, then one line per workstation about how its last
 * session ended. FleetLine turns a licence's reported and offered indexes into the index text and
 * up-to-date word. Everything comes from ReadFleetStatus for the given store folder and database
 * at the current time.
 */
#include "StatusCommand.h"

#include <ctime>
#include <optional>

#include "FleetStatus.h"
#include "store/ContactLog.h"
#include "store/Printable.h"
#include "store/StorePaths.h"

namespace tresk::service {

TFleetLine FleetLine(const store::TLicenceContact& contact, std::optional<int32_t> newest) {
    // A licence that never reported an index shows "-" and "no".
    if (!contact.reportedIndex) return {"-", "no"};
    const int32_t asked = *contact.reportedIndex;
    // Without a newest active release, every index counts as current.
    auto current = [&](int32_t index) { return !newest || index >= *newest; };
    // Offered more, the installation is at the index it asked with until its session
    // succeeds, and at the one offered after: which one, its next call tells.
    if (contact.offeredIndex && *contact.offeredIndex > asked) {
        // For example, asked 5, offered 7, newest 7 gives "5..7" and "offered". Asked 7, offered
        // 9, newest 7 gives "yes", since the asked index is already current.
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
        // As in FleetLine, no newest release makes every workstation current.
        const bool current = !newest || w.last.index >= *newest;
        char code[8] = "-";
        // The code is shown as at least four uppercase hex digits, or "-" when the updater sent
        // none.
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

void PrintStatus(const std::string& storeFolder, std::FILE* out, const std::string& database) {
    // The current time is passed to ReadFleetStatus along with the store folder and database.
    const TFleetStatus status = ReadFleetStatus(storeFolder, std::time(nullptr), database);
    std::fprintf(out, "newest active release: %s\n\n",
                 status.newest ? std::to_string(*status.newest).c_str() : "none");
    std::fprintf(out, "%-24s %-22s %-8s %-11s %s\n", "LICENCE", "LAST CONTACT", "INDEX",
                 "UP TO DATE", "REPORTS");
    for (const TFleetStatus::TLicence& l : status.licences) {
        // What callers sent never reaches the terminal as control characters.
        std::fprintf(out, "%-24s %-22s %-8s %-11s %zu\n", store::Printable(l.licence).c_str(),
                     l.lastContact.empty() ? "never" : store::Printable(l.lastContact).c_str(),
                     l.line.index.c_str(), l.line.upToDate.c_str(), l.reports);
    }
    PrintWorkstations(status.workstations, status.newest, out);
}

}  // namespace tresk::service
