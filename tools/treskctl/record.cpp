// treskctl record: records in the database of several service instances every release of
// the store that it does not record yet (a store that served alone before, or a publish
// whose recording failed).
#include <cstdio>

#include "Command.h"
#include "store/FleetDatabase.h"
#include "store/RecordReleases.h"

namespace {

int RunRecord(const std::vector<std::string>& args) {
    if (args.size() != 4 || args[0] != "--store" || args[2] != "--database") {
        std::fprintf(stderr, "usage: treskctl record --store FOLDER --database URL\n");
        return 2;
    }
    try {
        const tresk::store::TStorePaths paths(args[1]);
        if (!tresk::store::IsDatabaseUrl(args[3])) {
            std::fprintf(stderr, "treskctl record: --database wants postgresql://...\n");
            return 2;
        }
        auto fleet = tresk::store::OpenFleetDatabase(args[3], paths);
        const std::vector<int32_t> recorded = tresk::store::RecordReleases(paths, *fleet);
        for (int32_t index : recorded) std::printf("recorded release %d\n", index);
        if (recorded.empty()) std::printf("the database records every release of the store\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl record: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(record, "record",
                 "record a store's releases in the database of several service instances"
                 " (--store FOLDER --database URL)",
                 RunRecord);
