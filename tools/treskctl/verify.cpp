// treskctl verify: checks against a publisher's public key and its revocation list what
// workstations pinning them would check: a store (each release's signature, following the
// successions the store carries, its statement against the release record, each stored
// file's SHA-256, and no file its record does not list), one statement, or a definitions
// answer as the updater would hold it before its first action.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Command.h"
#include "Document.h"
#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"
#include "core/update/u_ReleaseCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "platform/Text.h"
#include "store/ReleaseSigning.h"
#include "store/StorePaths.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: treskctl verify --key PUBLIC_KEY [--revoked FILE] --store FOLDER\n"
                 "       treskctl verify --key PUBLIC_KEY [--revoked FILE] --statement FILE\n"
                 "       treskctl verify --key PUBLIC_KEY [--revoked FILE] --answer FILE|- "
                 "[--installed INDEX]\n");
    return 2;
}

std::string SuccessionProblem(const std::string& succession, const tresk::TKeyRing& trust) {
    const tresk::TSuccession named = tresk::ReadSuccession(succession);
    if (trust.IsRevoked(named.signerId))
        return "its succession is signed by the revoked key " + named.signerId;
    if (trust.IsRevoked(named.successor.Id()))
        return "its succession names the revoked key " + named.successor.Id();
    return "its succession is not signed by a trusted key";
}

// Empty when the release holds; otherwise what is wrong with it.
std::string Problem(const tresk::store::TStorePaths& paths, const tresk::store::TRelease& release,
                    tresk::TKeyRing& trust) {
    if (!release.succession.empty() && !trust.AcceptSuccessor(release.succession))
        return SuccessionProblem(release.succession, trust);
    if (release.signedStatement.empty()) return "unsigned";
    const tresk::TSignedText signed_ = tresk::SplitSignedText(release.signedStatement);
    if (trust.IsRevoked(signed_.keyId)) return "signed by the revoked key " + signed_.keyId;
    if (!trust.Verifies(signed_)) return "not signed by a trusted key (" + signed_.keyId + ")";
    const tresk::TReleaseStatement statement = tresk::ReadStatement(signed_.body);
    if (statement.index != release.index) return "the statement names another release";
    // The chain (store and previous release) is the store's to check; here the contents.
    tresk::TReleaseStatement recorded =
        tresk::store::StatementOf(release, statement.expires, statement.store, statement.previous);
    recorded.version = statement.version;
    if (!(recorded == statement)) return "the statement differs from the release record";
    for (const auto& entry : release.entries) {
        if (entry.kind == tresk::store::TEntryKind::Delete) continue;
        const std::string file = paths.EntryFile(release.index, entry);
        if (tresk::Sha256OfFile(file) != entry.sha256) return "\"" + file + "\" was changed";
    }
    return {};
}

// Adds to found the files below folder (by their path after prefix) and what kept the
// walk from seeing all of them. Links are not followed: a link is a name like a file's.
void Walk(const std::string& folder, const std::string& prefix, std::vector<std::string>& found,
          std::vector<std::string>& problems) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(tresk::platform::FsPath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = tresk::platform::Utf8Path(it->path().filename());
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            Walk(folder + "/" + name, prefix + name + "/", found, problems);
        } else {
            found.push_back(prefix + name);
        }
    }
    if (error) problems.push_back("cannot look through \"" + folder + "\": " + error.message());
}

// The files of a release's folder that its record does not account for: below files/
// those no entry names, and beside them anything but the record, statement and succession.
// The service never serves them, but one that is there was put there behind the publisher.
std::vector<std::string> UnlistedFiles(const tresk::store::TStorePaths& paths,
                                       const tresk::store::TRelease& release) {
    std::set<std::string> listed = {"release.tsv", "release.sig", "successor.sig"};
    const std::string folder = paths.Release(release.index);
    const std::string files = paths.ReleaseFiles(release.index);
    for (const auto& entry : release.entries) {
        if (entry.kind == tresk::store::TEntryKind::Delete) continue;
        listed.insert(paths.EntryFile(release.index, entry).substr(folder.size() + 1));
    }
    std::vector<std::string> found, problems;
    Walk(folder, "", found, problems);
    std::sort(found.begin(), found.end());
    for (const std::string& file : found) {
        if (!listed.count(file))
            problems.push_back("\"" + folder + "/" + file + "\" is not in its release record");
    }
    return problems;
}

int VerifyStore(const std::string& store, tresk::TKeyRing& trust) {
    const tresk::store::TStorePaths paths(store);
    int failures = 0;
    for (const auto& release : tresk::store::LoadAllReleases(paths)) {
        std::vector<std::string> problems;
        try {
            if (std::string problem = Problem(paths, release, trust); !problem.empty())
                problems.push_back(std::move(problem));
        } catch (const std::exception& e) {
            problems.push_back(e.what());
        }
        for (std::string& problem : UnlistedFiles(paths, release))
            problems.push_back(std::move(problem));
        for (const std::string& problem : problems)
            std::printf("release %d: %s\n", release.index, problem.c_str());
        if (problems.empty()) {
            std::printf("release %d: signed by %s\n", release.index,
                        tresk::SplitSignedText(release.signedStatement).keyId.c_str());
        }
        failures += problems.empty() ? 0 : 1;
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

// installed: the index the answer was asked for, below which its releases need not reach.
int VerifyAnswer(const std::string& file, tresk::TKeyRing ring, int32_t installed) {
    tresk::TUpdateDefinities definitions;
    treskctl::LoadDocument(file, definitions);
    tresk::TReleaseCheck check(std::move(ring));
    try {
        check.CheckAnswer(definitions, installed, tresk::UtcStampNow());
    } catch (const tresk::ETrustError& e) {
        std::printf("answer: %s\n", e.what());
        return 1;
    }
    std::printf("answer: every entry is signed\n");
    return 0;
}

// The revocation list: the one named, else revoked.txt beside the key, as a workstation
// keeps it beside its pinned key. A list that is named must be there.
bool LoadRevoked(const std::string& named, const std::string& keyFile, tresk::TKeyRing& trust) {
    const std::string file =
        named.empty() ? tresk::platform::Utf8Path(tresk::platform::FsPath(keyFile).parent_path() /
                                                  tresk::kRevokedKeysFile)
                      : named;
    std::string text;
    if (!tresk::platform::ReadWholeFile(file, text)) {
        if (named.empty()) return true;
        std::fprintf(stderr, "treskctl verify: the revocation list %s is missing\n", file.c_str());
        return false;
    }
    for (const std::string& id : tresk::ReadRevokedText(text)) trust.Revoke(id);
    return true;
}

int RunVerify(const std::vector<std::string>& args) {
    std::string keyFile, revokedFile, what, subject;
    int32_t installed = 0;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--key") {
            keyFile = args[i + 1];
        } else if (args[i] == "--installed") {
            const std::string& text = args[i + 1];
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), installed);
            if (error != std::errc() || end != text.data() + text.size()) return Usage();
        } else if (args[i] == "--revoked") {
            revokedFile = args[i + 1];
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
        tresk::TKeyRing trust;
        trust.Pin(tresk::ReadPublicKeyText(text));
        if (!LoadRevoked(revokedFile, keyFile, trust)) return 1;
        if (what == "--store") return VerifyStore(subject, trust);
        if (what == "--statement") return VerifyStatement(subject, trust);
        return VerifyAnswer(subject, std::move(trust), installed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "treskctl verify: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TRESKCTL_COMMAND(verify, "verify",
                 "check signed releases against a public key (--key PUB [--revoked FILE] and "
                 "--store, --statement or --answer)",
                 RunVerify);
