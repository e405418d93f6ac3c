// treskctl publish: makes a release of the installation in SOURCE in a store that
// tresk-service serves.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "Command.h"
#include "core/trust/Signature.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "store/FleetDatabase.h"
#include "store/Publisher.h"
#include "store/RecordReleases.h"
#include "store/ReleaseCatalog.h"

namespace {

// Exit status 2 marks a command line that could not be read, apart from 1 for a publish that was
// tried and failed; main and the other commands use the same split.
int Usage() {
    std::fprintf(stderr,
                 "usage: treskctl publish SOURCE --store FOLDER [--index N] [--activate YYYYMMDD]"
                 " [--description TEXT] [--max-jump N] [--key SECRET_KEY [--expires DAYS]]"
                 " [--database URL]\n");
    return 2;
}

// YYYYMMDDHHNNSS in UTC, days from now.
std::string UtcStampInDays(int days) {
    // Days are cast to time_t before multiplying, so a large count cannot overflow int: --expires
    // 30 adds 2592000 seconds to now.
    const std::time_t at = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    return tresk::platform::FormatTime(at, "%Y%m%d%H%M%S", tresk::platform::TimeZone::Utc);
}

// The service instances on the database serve the release from the moment it is recorded.
void RecordInDatabase(const std::string& store, const std::string& database,
                      tresk::store::TFleetDatabase& fleet) {
    try {
        for (int32_t index : tresk::store::RecordReleases(tresk::store::TStorePaths(store), fleet))
            std::printf("recorded release %d in the database\n", index);
    } catch (const std::exception& e) {
        // The release files are already written when recording fails, so the message adds the
        // record command that finishes the job, with the database URL passed through HidePassword
        // before it is shown.
        throw tresk::Exception(std::string(e.what()) +
                               "\nThe files are in place; record them with: treskctl record"
                               " --store " +
                               store + " --database " + tresk::store::HidePassword(database));
    }
}

int RunPublish(const std::vector<std::string>& args) {
    tresk::store::TPublishRequest request;
    std::string keyFile;
    std::string database;
    int expiresDays = 0;
    // An option takes the following argument only when one exists, so an option given last falls
    // through to Usage. The first argument not starting with "--" is SOURCE; a second one, or any
    // unknown option, also goes to Usage.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--store" && hasValue) {
            request.store = args[++i];
        } else if (arg == "--index" && hasValue) {
            const std::string& text = args[++i];
            int32_t index = 0;
            // The end check rejects trailing text: "12x" stops before the x and is refused. A
            // value out of range sets error. A leading minus is accepted, so "-3" parses.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
            if (error != std::errc() || end != text.data() + text.size()) {
                std::fprintf(stderr, "treskctl publish: the index \"%s\" is no number\n",
                             text.c_str());
                return 1;
            }
            request.index = index;
        } else if (arg == "--max-jump" && hasValue) {
            const std::string& text = args[++i];
            auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), request.maxIndexJump);
            // The same whole-text parse, and a jump below 1 is refused as well.
            if (error != std::errc() || end != text.data() + text.size() ||
                request.maxIndexJump < 1) {
                std::fprintf(stderr, "treskctl publish: --max-jump takes a number of 1 or more\n");
                return 1;
            }
        } else if (arg == "--database" && hasValue) {
            database = args[++i];
        } else if (arg == "--activate" && hasValue) {
            request.activate = args[++i];
        } else if (arg == "--description" && hasValue) {
            request.description = args[++i];
        } else if (arg == "--key" && hasValue) {
            keyFile = args[++i];
        } else if (arg == "--expires" && hasValue) {
            const std::string& text = args[++i];
            auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), expiresDays);
            if (error != std::errc() || end != text.data() + text.size() || expiresDays < 1) {
                std::fprintf(stderr, "treskctl publish: --expires takes a number of days\n");
                return 1;
            }
        } else if (arg.rfind("--", 0) != 0 && request.source.empty()) {
            request.source = arg;
        } else {
            return Usage();
        }
    }
    if (request.source.empty() || request.store.empty()) return Usage();
    // The expiry is set only inside the key branch below, so --expires without --key would be
    // silently dropped; it is refused instead.
    if (expiresDays > 0 && keyFile.empty()) return Usage();
    // Taken once, before any file is read, so the whole publish uses one moment.
    request.now = tresk::store::LocalStampNow();
    try {
        if (!keyFile.empty()) {
            std::string text;
            if (!tresk::platform::ReadWholeFile(keyFile, text)) {
                std::fprintf(stderr, "treskctl publish: the key %s is missing\n", keyFile.c_str());
                return 1;
            }
            request.signingKey = tresk::ReadSecretKeyText(text);
            // Told, not refused: a copy may be made already, which refusing cannot undo,
            // and whoever can read the key signs as the publisher.
            if (const auto mode = tresk::platform::ModeReadableByOthers(keyFile)) {
                std::fprintf(stderr,
                             "warning: the secret key %s can be read by others (mode %04o); "
                             "chmod 600 it\n",
                             keyFile.c_str(), *mode);
            }
            // keygen --successor-of leaves the succession beside the new key.
            const std::string succession =
                (std::filesystem::path(keyFile).parent_path() / "successor.sig").string();
            // The result is not checked: a key with no successor.sig beside it is no error and
            // publishes without a succession.
            tresk::platform::ReadWholeFile(succession, request.succession);
            if (expiresDays > 0) request.expires = UtcStampInDays(expiresDays);
        }
        // Reached before the files are written: a database that is away stops the publish.
        std::unique_ptr<tresk::store::TFleetDatabase> fleet;
        // With no --database the pointer stays empty and the recording step below is skipped.
        if (!database.empty())
            fleet =
                tresk::store::OpenFleetDatabase(database, tresk::store::TStorePaths(request.store));
        const tresk::store::TRelease release = tresk::store::Publish(request);
        if (fleet) RecordInDatabase(request.store, database, *fleet);
        // Each entry counts toward exactly one of the three kinds the switch handles.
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
        // The temporary string built for the signer lives until the end of this full expression,
        // so its c_str stays valid while printf runs.
        std::printf(
            "published release %d: %d changed, %d deleted, %d scripts, active from %s%s\n",
            release.index, changes, deletions, scripts, release.activate.c_str(),
            request.signingKey ? (", signed by " + request.signingKey->Public().Id()).c_str() : "");
        // The key named is the new signing key, the one the carried succession vouches for.
        if (!release.succession.empty()) {
            std::printf("the release carries the succession to key %s\n",
                        request.signingKey->Public().Id().c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl publish: %s\n", e.what());
        return 1;
    }
}

}  // namespace

// main matches "publish" against args[0] and passes the arguments that follow it to RunPublish.
TRESKCTL_COMMAND(publish, "publish",
                 "make a release of an installation (SOURCE --store FOLDER [--key KEY] ...)",
                 RunPublish);
