// The fleet as the store knows it, for the status command and the status page: each
// licence's last call, each workstation's last session, and each release with how many
// workstations reported being at or above it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "StatusCommand.h"
#include "store/ContactLog.h"

namespace tresk::service {

struct TFleetStatus {
    std::optional<int32_t> newest;  // the newest active release, if any
    struct TLicence {
        std::string licence;
        std::string lastContact;  // empty: never called
        TFleetLine line;
        size_t reports = 0;
        struct TReportLink {
            std::string path;   // on the admin address
            std::string label;  // when it came
        };
        std::vector<TReportLink> reportLinks;  // oldest first
    };
    std::vector<TLicence> licences;  // by licence
    std::vector<store::TWorkstation> workstations;
    struct TRelease {
        int32_t index = 0;
        std::string activate;
        std::string description;
        bool active = false;
        size_t workstationsAtOrAbove = 0;
    };
    std::vector<TRelease> releases;  // ascending
};

// The admin address's path of a report: "/reports/FOLDER/NAME" of one in the store's
// reports/ folder, each part %-encoded, or "/report/ID" of one in the database.
std::string ReportPath(const std::string& folder, const std::string& name);
std::string ReportPath(int64_t id);
constexpr const char* kReportsPath = "/reports/";
constexpr const char* kReportPath = "/report/";

// database: the service's --database, empty for the store's own. Raises on an unreadable
// store or database.
TFleetStatus ReadFleetStatus(const std::string& storeFolder, std::time_t now,
                             const std::string& database = {});

}  // namespace tresk::service
