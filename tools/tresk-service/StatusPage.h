// The fleet as one HTML page for IT staff: server-rendered, no scripts, every text from the
// store escaped.
#pragma once

#include <string>

#include "FleetStatus.h"

namespace tresk::service {

// Each helpdesk report is a link to its path.
std::string StatusPageHtml(const TFleetStatus& status, const std::string& now);

}  // namespace tresk::service
