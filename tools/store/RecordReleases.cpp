/*
 * Walks the store's release indexes in the order ListReleaseIndexes gives and records each one the
 * database lacks; a database returning no list gets nothing.
 */
#include "RecordReleases.h"

#include <algorithm>

namespace tresk::store {

std::vector<int32_t> RecordReleases(const TStorePaths& paths, TFleetDatabase& database) {
    std::vector<int32_t> recordedNow;
    const std::optional<std::vector<int32_t>> recorded = database.RecordedReleases();
    if (!recorded) return recordedNow;
    for (int32_t index : ListReleaseIndexes(paths)) {
        // std::binary_search gives a right answer only if the database returns its indexes
        // ascending.
        if (std::binary_search(recorded->begin(), recorded->end(), index)) continue;
        database.RecordRelease(LoadRelease(paths, index));
        recordedNow.push_back(index);
    }
    return recordedNow;
}

}  // namespace tresk::store
