// The zip extraction action: unpacks a placed archive into its destination folder, then
// removes the archive. Failures end as fsError with their lines; nothing is raised.
#pragma once

#include "core/definitions/u_UpdateDef.h"
#include "core/session/ActivityList.h"
#include "core/session/ZipExtractor.h"

namespace tresk {

void DoUnzip(TActivityList& activity, TFileItem& entry, const TZipLimits& limits = {});

}  // namespace tresk
