// The fleet as one HTML page for IT staff: server-rendered, no scripts, every text from the
// store escaped.
#pragma once

#include <string>

#include "FleetStatus.h"

namespace tresk::service {

// Each helpdesk report is a link to ReportPath of it.
std::string StatusPageHtml(const TFleetStatus& status, const std::string& now);

// The admin address's path of a report: "/reports/FOLDER/NAME", each part %-encoded.
std::string ReportPath(const std::string& folder, const std::string& name);

}  // namespace tresk::service
