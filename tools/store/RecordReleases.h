// Bringing a database's record of published releases up to the store: every release whose
// files are in place and that the database does not record yet, oldest first.
#pragma once

#include <cstdint>
#include <vector>

#include "FleetDatabase.h"
#include "StorePaths.h"

namespace tresk::store {

// Returns the indexes recorded now. Records nothing for a database that keeps no record
// (the folder is the record then). Raises EStoreError for a release it cannot read: a
// release after it is not recorded before it is, so that none is served past a gap.
std::vector<int32_t> RecordReleases(const TStorePaths& paths, TFleetDatabase& database);

}  // namespace tresk::store
