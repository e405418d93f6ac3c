// treskctl publish: makes a release of the installation in SOURCE in a store that
// tresk-service serves.
#include <charconv>
#include <cstdio>

#include "Command.h"
#include "store/Publisher.h"
#include "store/ReleaseCatalog.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: treskctl publish SOURCE --store FOLDER [--index N] [--activate YYYYMMDD]"
                 " [--description TEXT]\n");
    return 2;
}

int RunPublish(const std::vector<std::string>& args) {
    tresk::store::TPublishRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--store" && hasValue) {
            request.store = args[++i];
        } else if (arg == "--index" && hasValue) {
            const std::string& text = args[++i];
            int32_t index = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
            if (error != std::errc() || end != text.data() + text.size()) {
                std::fprintf(stderr, "treskctl publish: the index \"%s\" is no number\n",
                             text.c_str());
                return 1;
            }
            request.index = index;
        } else if (arg == "--activate" && hasValue) {
            request.activate = args[++i];
        } else if (arg == "--description" && hasValue) {
            request.description = args[++i];
        } else if (arg.rfind("--", 0) != 0 && request.source.empty()) {
            request.source = arg;
        } else {
            return Usage();
        }
    }
    if (request.source.empty() || request.store.empty()) return Usage();
    request.now = tresk::store::LocalStampNow();
    try {
        const tresk::store::TRelease release = tresk::store::Publish(request);
        int changes = 0, deletions = 0, scripts = 0;
        for (const auto& entry : release.entries) {
            switch (entry.kind) {
                case tresk::store::TEntryKind::Change:
                    ++changes;
                    break;
                case tresk::store::TEntryKind::Delete:
                    ++deletions;
                    break;
                case tresk::store::TEntryKind::Script:
                    ++scripts;
                    break;
            }
        }
        std::printf("published release %d: %d changed, %d deleted, %d scripts, active from %s\n",
                    release.index, changes, deletions, scripts, release.activate.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl publish: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(publish, "publish",
                 "make a release of an installation (SOURCE --store FOLDER [--index N] ...)",
                 RunPublish);
