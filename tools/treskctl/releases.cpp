// treskctl releases: the releases of a store, oldest first.
#include <cstdio>

#include "Command.h"
#include "core/trust/Signature.h"
#include "store/ReleaseCatalog.h"
#include "store/StorePaths.h"

namespace {

// The id of the key that signed the release, as its signature line names it; "-" unsigned.
std::string SignerOf(const tresk::store::TRelease& release) {
    if (release.signedStatement.empty()) return "-";
    try {
        return tresk::SplitSignedText(release.signedStatement).keyId;
    } catch (const tresk::EStatementError&) {
        return "damaged";
    }
}

int RunReleases(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "--store") {
        std::fprintf(stderr, "usage: treskctl releases --store FOLDER\n");
        return 2;
    }
    try {
        const tresk::store::TStorePaths paths(args[1]);
        const std::string now = tresk::store::LocalStampNow();
        std::printf("%-8s %-14s %-14s %-8s %-16s %7s %7s %7s  %s\n", "INDEX", "ACTIVATE",
                    "PUBLISHED", "STATE", "SIGNED BY", "CHANGED", "DELETED", "SCRIPTS",
                    "DESCRIPTION");
        bool waiting = false;
        for (const auto& release : tresk::store::LoadAllReleases(paths)) {
            int counts[3] = {0, 0, 0};
            for (const auto& entry : release.entries) ++counts[static_cast<int>(entry.kind)];
            // The service serves a release only once every release below it is active.
            waiting = waiting || !tresk::store::IsActive(release, now);
            std::printf("%-8d %-14s %-14s %-8s %-16s %7d %7d %7d  %s\n", release.index,
                        release.activate.c_str(), release.published.c_str(),
                        waiting ? "waiting" : "active", SignerOf(release).c_str(), counts[0],
                        counts[1], counts[2], release.description.c_str());
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl releases: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(releases, "releases", "list the releases of a store (--store FOLDER)",
                 RunReleases);
