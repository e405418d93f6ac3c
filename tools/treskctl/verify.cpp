// treskctl verify: checks the signed releases of a store against a publisher's public key:
// each signature, each statement against its release record, each stored file's SHA-256.
// What workstations with that key pinned would refuse shows up here first.
#include <cstdio>
#include <set>

#include "Command.h"
#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"
#include "platform/AtomicFile.h"
#include "store/ReleaseSigning.h"
#include "store/StorePaths.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: treskctl verify --store FOLDER --key PUBLIC_KEY\n");
    return 2;
}

// Empty when the release holds; otherwise what is wrong with it.
std::string Problem(const tresk::store::TStorePaths& paths, const tresk::store::TRelease& release,
                    const tresk::TPublicKey& key) {
    if (release.signedStatement.empty()) return "unsigned";
    const tresk::TSignedText signed_ = tresk::SplitSignedText(release.signedStatement);
    if (!tresk::VerifySignature(signed_, key)) return "not signed by " + key.Id();
    const tresk::TReleaseStatement statement = tresk::ReadStatement(signed_.body);
    if (statement.index != release.index) return "the statement names another release";
    tresk::TReleaseStatement recorded = tresk::store::StatementOf(release, statement.expires);
    if (!(recorded == statement)) return "the statement differs from the release record";
    for (const auto& entry : release.entries) {
        if (entry.kind == tresk::store::TEntryKind::Delete) continue;
        const std::string file = paths.EntryFile(release.index, entry);
        if (tresk::Sha256OfFile(file) != entry.sha256) return "\"" + file + "\" was changed";
    }
    return {};
}

int RunVerify(const std::vector<std::string>& args) {
    std::string store, keyFile;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--store") {
            store = args[i + 1];
        } else if (args[i] == "--key") {
            keyFile = args[i + 1];
        } else {
            return Usage();
        }
    }
    if (store.empty() || keyFile.empty() || args.size() % 2 != 0) return Usage();
    try {
        std::string text;
        if (!tresk::platform::ReadWholeFile(keyFile, text)) {
            std::fprintf(stderr, "treskctl verify: the key %s is missing\n", keyFile.c_str());
            return 1;
        }
        const tresk::TPublicKey key = tresk::ReadPublicKeyText(text);
        const tresk::store::TStorePaths paths(store);
        int failures = 0;
        for (const auto& release : tresk::store::LoadAllReleases(paths)) {
            std::string problem;
            try {
                problem = Problem(paths, release, key);
            } catch (const std::exception& e) {
                problem = e.what();
            }
            std::printf("release %d: %s\n", release.index,
                        problem.empty() ? ("signed by " + key.Id()).c_str() : problem.c_str());
            failures += problem.empty() ? 0 : 1;
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl verify: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(verify, "verify",
                 "check a store's signed releases against a public key (--store F --key PUB)",
                 RunVerify);
