// treskctl verify: checks against a publisher's public key what workstations pinning it
// would check: a store (each release's signature, following the successions the store
// carries, its statement against the release record, each stored file's SHA-256), one
// statement, or a definitions answer as the updater would hold it before its first action.
#include <cstdio>

#include "Command.h"
#include "Document.h"
#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"
#include "core/update/u_ReleaseCheck.h"
#include "platform/AtomicFile.h"
#include "store/ReleaseSigning.h"
#include "store/StorePaths.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: treskctl verify --key PUBLIC_KEY --store FOLDER\n"
                 "       treskctl verify --key PUBLIC_KEY --statement FILE\n"
                 "       treskctl verify --key PUBLIC_KEY --answer FILE|-\n");
    return 2;
}

// Empty when the release holds; otherwise what is wrong with it.
std::string Problem(const tresk::store::TStorePaths& paths, const tresk::store::TRelease& release,
                    tresk::TKeyRing& ring) {
    if (!release.succession.empty() && !ring.AcceptSuccessor(release.succession))
        return "its succession is not signed by a trusted key";
    if (release.signedStatement.empty()) return "unsigned";
    const tresk::TSignedText signed_ = tresk::SplitSignedText(release.signedStatement);
    if (!ring.Verifies(signed_)) return "not signed by a trusted key (" + signed_.keyId + ")";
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

int VerifyStore(const std::string& store, tresk::TKeyRing& ring) {
    const tresk::store::TStorePaths paths(store);
    int failures = 0;
    for (const auto& release : tresk::store::LoadAllReleases(paths)) {
        std::string problem;
        try {
            problem = Problem(paths, release, ring);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        const std::string signer =
            problem.empty() ? tresk::SplitSignedText(release.signedStatement).keyId : "";
        std::printf("release %d: %s\n", release.index,
                    problem.empty() ? ("signed by " + signer).c_str() : problem.c_str());
        failures += problem.empty() ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int VerifyStatement(const std::string& file, const tresk::TKeyRing& ring) {
    std::string text;
    if (!tresk::platform::ReadWholeFile(file, text)) {
        std::fprintf(stderr, "treskctl verify: the statement %s is missing\n", file.c_str());
        return 1;
    }
    const tresk::TSignedText signed_ = tresk::SplitSignedText(text);
    const tresk::TReleaseStatement statement = tresk::ReadStatement(signed_.body);
    if (!ring.Verifies(signed_)) {
        std::printf("release %d: not signed by a trusted key (%s)\n", statement.index,
                    signed_.keyId.c_str());
        return 1;
    }
    std::printf("release %d: signed by %s%s%s\n", statement.index, signed_.keyId.c_str(),
                statement.expires.empty() ? "" : ", expires ", statement.expires.c_str());
    return 0;
}

int VerifyAnswer(const std::string& file, tresk::TKeyRing ring) {
    tresk::TUpdateDefinities definitions;
    treskctl::LoadDocument(file, definitions);
    tresk::TReleaseCheck check(std::move(ring));
    try {
        check.CheckAnswer(definitions, tresk::UtcStampNow());
    } catch (const tresk::ETrustError& e) {
        std::printf("answer: %s\n", e.what());
        return 1;
    }
    std::printf("answer: every entry is signed\n");
    return 0;
}

int RunVerify(const std::vector<std::string>& args) {
    std::string keyFile, what, subject;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--key") {
            keyFile = args[i + 1];
        } else if (what.empty() &&
                   (args[i] == "--store" || args[i] == "--statement" || args[i] == "--answer")) {
            what = args[i];
            subject = args[i + 1];
        } else {
            return Usage();
        }
    }
    if (what.empty() || keyFile.empty() || args.size() % 2 != 0) return Usage();
    try {
        std::string text;
        if (!tresk::platform::ReadWholeFile(keyFile, text)) {
            std::fprintf(stderr, "treskctl verify: the key %s is missing\n", keyFile.c_str());
            return 1;
        }
        tresk::TKeyRing ring;
        ring.Pin(tresk::ReadPublicKeyText(text));
        if (what == "--store") return VerifyStore(subject, ring);
        if (what == "--statement") return VerifyStatement(subject, ring);
        return VerifyAnswer(subject, std::move(ring));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl verify: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(verify, "verify",
                 "check signed releases against a public key (--key PUB and --store, "
                 "--statement or --answer)",
                 RunVerify);
