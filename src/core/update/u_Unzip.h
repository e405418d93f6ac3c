// The zip extraction action: unpacks a placed archive into its destination folder, then
// removes the archive or hands it on. Failures end as fsError with their lines; nothing
// is raised.
#pragma once

#include <functional>
#include <string>

#include "core/definitions/u_UpdateDef.h"
#include "core/update/ActivityList.h"
#include "core/update/ZipExtractor.h"

namespace tresk {

// After a successful extraction the archive is deleted, unless keepArchive takes it (the
// entry still runs or registers it): then keepArchive gets its path and it stays.
void DoUnzip(TActivityList& activity, TFileItem& entry, const TZipLimits& limits = {},
             const std::function<void(const std::string&)>& keepArchive = {});

}  // namespace tresk
