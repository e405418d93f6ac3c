/*
 * Turns a source folder into the next release of an update store in two steps. PlanRelease checks
 * the request, takes the store's publish lock and replays the earlier releases into the installed
 * state. It then lists every program/ or data/ file whose bytes differ, every manifest delete and
 * every new database script, and checks file names, signing and the answer size. CommitRelease
 * copies the planned files into a scratch folder, refusing any that changed since planning, then
 * signs and records the release and renames the folder into place. The plan carries the lock, so
 * the lock is held from planning through commit while the plan lives.
 */
#include "Publisher.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "CumulativeSet.h"
#include "Manifest.h"
#include "Printable.h"
#include "ReleaseSigning.h"
#include "StoreError.h"
#include "StorePaths.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/SoapEnvelope.h"
#include "core/trust/KeyRing.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FsPath.h"
#include "platform/OpenBeneath.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace tresk::store {

namespace {

// What an installed path holds as of the newest release: the release that placed it.
struct Placed {
    // Index of the release whose folder holds the bytes; together with the entry it gives the
    // stored file that SameContent compares against.
    int32_t release;
    TReleaseEntry entry;
};

// The store as of the newest release.
struct Installed {
    std::map<std::string, Placed> files;  // by "program/..." or "data/..."
    std::set<std::string> deleted;        // deleted by the last release that named them
    // Every script published, by its source name: where its bytes lie.
    std::multimap<std::string, std::string> scripts;
};

// A text from the source or the manifest as a message quotes it.
std::string Quoted(const std::string& text) {
    return "\"" + Printable(text) + "\"";
}

// Reads errno when it is called, so it must come right after the failing call and before anything
// that may set errno again.
std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + Quoted(path) + ": " + std::strerror(errno);
}

// Publishers of one store take turns; the lock goes with the process.
class PublishLock {
public:
    // Blocks until LockFileWaiting grants the lock; a failure to open or to lock raises instead of
    // going on without the lock.
    explicit PublishLock(const std::string& path)
        : fd_(platform::OpenFile(path, platform::kOpenReadWrite | platform::kOpenCreate, 0644)) {
        if (!fd_.valid()) throw EStoreError(Errno("Cannot open the lock", path));
        if (!platform::LockFileWaiting(fd_.get())) throw EStoreError(Errno("Cannot lock", path));
    }

private:
    platform::FileDescriptor fd_;
};

// A folder that is removed with its content unless it is kept.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
    // Errors are ignored because the destructor also runs while an EStoreError unwinds, and a
    // destructor that throws there would end the process.
    ~ScratchFolder() {
        if (keep_) return;
        std::error_code ignored;
        fs::remove_all(platform::FsPath(path_), ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    // Called only once the folder has been renamed into place, so the finished release is not
    // removed.
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// The source folder, opened once: every file below it is opened from here without
// passing a link, so a link put in a file's place is never followed.
class Source {
public:
    explicit Source(const std::string& folder)
        : folder_(folder), fd_(platform::OpenFolder(folder)) {
        if (!fd_.valid()) throw EStoreError("The source " + Quoted(folder) + " is no folder");
    }

    // A file below the source; Identify says whether it is one to publish.
    platform::FileDescriptor Open(const std::string& path) const {
        // TLinks::None makes a link anywhere on the path fail the open; Identify turns that
        // failure into a message.
        return platform::OpenBeneath(fd_.get(), path, platform::TLinks::None);
    }

    // What the file just opened is; raises EStoreError unless it is a regular file.
    TSourceFile Identify(const platform::FileDescriptor& file, const std::string& path) const {
        // Reads the errno left by Open, so it has to follow Open directly; ELOOP and EXDEV mark a
        // path that passes a link.
        if (!file.valid()) {
            throw EStoreError(errno == ELOOP || errno == EXDEV
                                  ? Quoted(path) + " is reached through a link"
                                  : Errno("Cannot read", folder_ + "/" + path));
        }
        platform::FileInfo info;
        if (!platform::StatFile(file.get(), info) || info.type != platform::FileType::Regular) {
            throw EStoreError(Quoted(path) + " is no regular file");
        }
        // Device, file number, size and modification time identify the file; CommitRelease
        // compares them to see whether the file changed after planning.
        return {path, info.device, info.fileNumber, info.size, info.modifiedNs};
    }

    // The whole file, or nullopt when there is none.
    std::optional<std::string> Read(const std::string& path) const {
        platform::FileInfo info;
        // Only a path that does not exist means no file. A link, or any other failure, goes on to
        // Open and Identify, which raise.
        if (!platform::StatLink(folder_ + "/" + path, info) && errno == ENOENT) {
            return std::nullopt;
        }
        const platform::FileDescriptor file = Open(path);
        Identify(file, path);
        std::string text;
        char buffer[1 << 16];
        for (;;) {
            const int64_t n = platform::ReadSome(file.get(), buffer, sizeof buffer);
            if (n < 0) throw EStoreError(Errno("Cannot read", folder_ + "/" + path));
            if (n == 0) return text;
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    platform::FileDescriptor fd_;
};

// Reads a descriptor from its start to its end into the callback, in blocks.
template <typename Use>
void ReadAll(int fd, const std::string& name, Use use) {
    // Positional reads from offset 0 leave the descriptor's own offset alone, so a file already
    // read by CheckZip or SameContent is read again from its start; on EINTR the same block is
    // read again.
    std::vector<char> buffer(1 << 20);
    int64_t at = 0;
    for (;;) {
        const int64_t n = platform::ReadAt(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EStoreError(Errno("Cannot read", name));
        if (n == 0) return;
        use(std::string_view(buffer.data(), static_cast<size_t>(n)));
        at += n;
    }
}

bool SameContent(int source, const std::string& sourceName, const std::string& stored) {
    platform::FileDescriptor other(platform::OpenFile(stored, platform::kOpenRead));
    if (!other.valid()) throw EStoreError(Errno("Cannot read", stored));
    platform::FileInfo a, b;
    // Different sizes, or a failed stat, count as different content without reading a byte.
    if (!platform::StatFile(source, a) || !platform::StatFile(other.get(), b) || a.size != b.size) {
        return false;
    }
    bool same = true;
    std::vector<char> theirs;
    int64_t at = 0;
    ReadAll(source, sourceName, [&](std::string_view block) {
        // After the first differing block, ReadAll still reads the rest of the source, but nothing
        // more is compared.
        if (!same) return;
        theirs.resize(block.size());
        const int64_t n = platform::ReadAt(other.get(), theirs.data(), block.size(), at);
        // A short read of the stored copy counts as a difference, as does any differing byte.
        same = n == static_cast<int64_t>(block.size()) &&
               std::memcmp(theirs.data(), block.data(), block.size()) == 0;
        at += static_cast<int64_t>(block.size());
    });
    return same;
}

// Copies the source file's bytes, on the disk before it returns; read-only, for a release
// never changes.
void CopyDurably(int source, const std::string& sourceName, const std::string& to) {
    fs::create_directories(platform::FsPath(to).parent_path());
    // Exclusive creation makes an existing file at the target an error instead of overwriting it;
    // mode 0444 leaves the copy read-only.
    platform::FileDescriptor out(platform::OpenFile(
        to, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive, 0444));
    if (!out.valid()) throw EStoreError(Errno("Cannot create", to));
    ReadAll(source, sourceName, [&](std::string_view block) {
        if (!platform::WriteAll(out.get(), block)) throw EStoreError(Errno("Cannot write", to));
    });
    // The copy is synced before it is closed, and a failure of either raises before the release
    // can name the file.
    if (!platform::SyncFile(out.get()) || !out.Close())
        throw EStoreError(Errno("Cannot write", to));
}

void SyncTree(const std::string& root) {
    // Every folder below root is synced, then root itself, so the new names are on the disk before
    // the rename that publishes them.
    for (const auto& entry : fs::recursive_directory_iterator(platform::FsPath(root))) {
        if (entry.is_directory()) platform::SyncFolder(platform::Utf8Path(entry.path()));
    }
    platform::SyncFolder(root);
}

// The regular files below the source's folder, by "/"-separated path relative to it.
// Links are no files of an installation: they are refused, not followed.
std::vector<std::string> FilesBelow(const Source& source, const std::string& folder, bool flat) {
    const fs::path root = platform::FsPath(source.folder() + "/" + folder);
    std::vector<std::string> files;
    std::error_code error;
    // symlink_status does not follow a link: a missing area gives no files, and a link or a file
    // in its place is refused.
    const fs::file_status top = fs::symlink_status(root, error);
    if (!fs::exists(top)) return files;
    if (!fs::is_directory(top)) throw EStoreError(Quoted(folder) + " is no folder");
    // The iterator does not descend into linked folders, and a link entry is no regular file, so
    // it raises below.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = platform::Utf8Path(it->path().lexically_relative(root));
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) {
            // Scripts must lie directly in database/, so a flat listing refuses any subfolder.
            if (flat)
                throw EStoreError(Quoted(platform::Utf8Path(it->path())) +
                                  ": scripts lie in database/ itself");
            continue;
        }
        if (!fs::is_regular_file(status)) {
            throw EStoreError(Quoted(platform::Utf8Path(it->path())) + " is no regular file");
        }
        files.push_back(relative);
    }
    // Sorted so that the entries come in the same order at each run.
    std::sort(files.begin(), files.end());
    return files;
}

void CheckActivation(const std::string& activate) {
    // First the text must be exactly eight ASCII digits, so a text of seven digits or one with a
    // dash fails before the conversion; after that the conversion decides, and an Exception from
    // it means no date.
    bool digits = activate.size() == 8;
    for (char c : activate) digits = digits && c >= '0' && c <= '9';
    bool valid = digits;
    if (valid) {
        try {
            DefinitionDateToDateTime(activate);
        } catch (const Exception&) {
            valid = false;
        }
    }
    if (!valid) {
        throw EStoreError("The activation date " + Quoted(activate) + " is no date YYYYMMDD");
    }
}

void CheckText(const std::string& description) {
    for (unsigned char c : description) {
        // Bytes below 0x20 include tab, line feed and carriage return; bytes from 0x80 pass, so
        // UTF-8 text is kept.
        if (c < 0x20 || c == '<' || c == '>') {
            throw EStoreError("The description may hold neither line breaks, tabs nor < and >");
        }
    }
}

// The updater unpacks a flagged file with libzip; one it cannot open ends every session
// with the run incomplete.
void CheckZip(int fd, const std::string& key) {
    // zip_fdopen takes over the descriptor it is given, and zip_discard closes it, so a duplicate
    // is handed over and the caller's descriptor stays open; on failure the duplicate is closed
    // here. ZIP_CHECKCONS adds consistency checks on the archive.
    const int copy = platform::DuplicateDescriptor(fd);
    int code = 0;
    zip_t* archive = copy >= 0 ? zip_fdopen(copy, ZIP_RDONLY | ZIP_CHECKCONS, &code) : nullptr;
    if (!archive) {
        if (copy >= 0) ::close(copy);
        throw EStoreError("The manifest unpacks " + Quoted(key) + ", which is no zip archive");
    }
    zip_discard(archive);
}

Installed InstalledAsOf(const std::vector<TRelease>& releases, const TStorePaths& paths) {
    Installed installed;
    // Replays the releases in the order given, oldest first, so a later Change or Delete of a path
    // overrides an earlier one.
    for (const TRelease& earlier : releases) {
        for (const TReleaseEntry& entry : earlier.entries) {
            const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
            switch (entry.kind) {
                case TEntryKind::Change:
                    installed.files[key] = {earlier.index, entry};
                    installed.deleted.erase(key);
                    break;
                case TEntryKind::Delete:
                    installed.files.erase(key);
                    installed.deleted.insert(key);
                    break;
                case TEntryKind::Script: {
                    const std::string prefix = std::to_string(earlier.index) + "-";
                    // Script entries carry their release index as a prefix: in release 7,
                    // "7-fix.sql" is recorded under "fix.sql" together with the file stored for
                    // it. An entry without its own index's prefix is not recorded.
                    if (entry.path.rfind(prefix, 0) == 0) {
                        installed.scripts.emplace(entry.path.substr(prefix.size()),
                                                  paths.EntryFile(earlier.index, entry));
                    }
                    break;
                }
            }
        }
    }
    return installed;
}

TManifest ReadManifest(const Source& source) {
    const std::optional<std::string> text = source.Read(kManifestName);
    return text ? ParseManifest(*text, source.folder() + "/" + kManifestName) : TManifest();
}

// The changes of program/ and data/: every file whose bytes differ from its installed
// version.
void PlanChanges(const Source& source, const TManifest& manifest, const Installed& installed,
                 const TStorePaths& paths, TPublishPlan& plan) {
    // Keys found in the source, kept for the manifest checks that run after both areas are listed.
    std::set<std::string> present;
    for (TArea area : {TArea::Program, TArea::Data}) {
        const std::string top = AreaName(area);
        for (const std::string& relative : FilesBelow(source, top, false)) {
            const std::string key = top + "/" + relative;
            if (const std::string problem = InstalledPathProblem(relative); !problem.empty()) {
                throw EStoreError(Quoted(key) + ": " + problem);
            }
            if (IsWorkstationPin(key)) {
                throw EStoreError(Quoted(key) +
                                  " is where workstations pin their keys, and they refuse an "
                                  "update that writes it: keep it out of the source");
            }
            present.insert(key);
            const platform::FileDescriptor file = source.Open(key);
            const TSourceFile seen = source.Identify(file, key);
            // Entry sizes are int32_t, so a larger file could not be recorded.
            if (seen.size > static_cast<off_t>(INT32_MAX)) {
                throw EStoreError(Quoted(key) + " is larger than the updater's 2 GiB - 1");
            }
            auto flagged = manifest.flags.find(key);
            const TFileFlags flags =
                flagged != manifest.flags.end() ? flagged->second : TFileFlags{};
            // Checked before the comparison, so every flagged file in the source must open as a
            // zip, whether it changed or not.
            if (flags.Contains(TFileFlag::ffUnZip)) CheckZip(file.get(), key);
            auto known = installed.files.find(key);
            if (known != installed.files.end() &&
                SameContent(file.get(), key,
                            paths.EntryFile(known->second.release, known->second.entry))) {
                continue;
            }
            TReleaseEntry entry;
            entry.area = area;
            entry.path = relative;
            entry.flags = flags;
            // A path that some earlier release placed is marked to be overwritten on
            // installations.
            if (known != installed.files.end()) entry.flags.Include(TFileFlag::ffOverwrite);
            plan.release.entries.push_back(entry);
            // The identity seen now is kept so that CommitRelease can notice a change before
            // copying.
            plan.sources[key] = seen;
        }
    }
    // Every flagged path and every delete must fit the source: a flag needs the file to be
    // present, a delete needs it to be absent.
    for (const auto& [key, flags] : manifest.flags) {
        if (!present.count(key))
            throw EStoreError("The manifest flags " + Quoted(key) + ", which the source lacks");
    }
    for (const std::string& key : manifest.deletes) {
        if (present.count(key))
            throw EStoreError("The manifest deletes " + Quoted(key) + ", which the source holds");
        // Deleted before, it is gone: deleting it again changes nothing. A path no release
        // placed is deleted, for installations may hold it from their first setup.
        if (installed.deleted.count(key)) continue;
        TReleaseEntry entry;
        entry.kind = TEntryKind::Delete;
        // The text before the first slash names the area and the rest is the path: "data/old.bin"
        // gives Data and "old.bin".
        AreaFromName(key.substr(0, key.find('/')), entry.area);
        entry.path = key.substr(key.find('/') + 1);
        entry.flags = {TFileFlag::ffDelete};
        plan.release.entries.push_back(entry);
    }
}

// The scripts of database/: each runs once on every installation, so a script published
// before with the same name and bytes is no change.
void PlanScripts(const Source& source, const Installed& installed, TPublishPlan& plan) {
    for (const std::string& name : FilesBelow(source, "database", true)) {
        TReleaseEntry entry;
        entry.kind = TEntryKind::Script;
        entry.area = TArea::Database;
        // With release index 12, the source script "fix.sql" becomes the entry "12-fix.sql", kept
        // under the key "database/12-fix.sql" in plan.sources.
        entry.path = std::to_string(plan.release.index) + "-" + name;
        if (const std::string problem = InstalledPathProblem(entry.path); !problem.empty()) {
            throw EStoreError(Quoted("database/" + name) + ": " + problem);
        }
        const platform::FileDescriptor file = source.Open("database/" + name);
        const TSourceFile seen = source.Identify(file, "database/" + name);
        bool published = false;
        // Compared with every earlier script of this name. A match with any of them means the
        // script ran already, while changed bytes publish it again under the new prefix.
        const auto [first, last] = installed.scripts.equal_range(name);
        for (auto it = first; it != last && !published; ++it) {
            published = SameContent(file.get(), "database/" + name, it->second);
        }
        if (published) continue;
        entry.flags = {TFileFlag::ffSQL};
        plan.release.entries.push_back(entry);
        plan.sources["database/" + entry.path] = seen;
    }
}

// The updater downloads all files of a run into one folder by their names.
void CheckFileNames(const TRelease& release) {
    std::map<std::string, std::string> names;
    for (const TReleaseEntry& entry : release.entries) {
        const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
        // The map goes from download name to the area path that first took it, so a clash names
        // both paths.
        auto [at, fresh] = names.emplace(EntryFileName(entry), key);
        if (!fresh) {
            throw EStoreError(Quoted(at->second) + " and " + Quoted(key) +
                              " have the same file name in one release");
        }
    }
}

// The ids of the keys workstations following this store trust by now: those that signed
// its releases and those its successions name.
std::set<std::string> KeysOfStore(const std::vector<TRelease>& releases) {
    std::set<std::string> keys;
    for (const TRelease& release : releases) {
        // A succession adds the key it hands over to, and a signed statement adds the key that
        // signed it.
        if (!release.succession.empty())
            keys.insert(ReadSuccession(release.succession).successor.Id());
        if (!release.signedStatement.empty())
            keys.insert(SplitSignedText(release.signedStatement).keyId);
    }
    return keys;
}

// A key the store's workstations do not know yet needs a succession from one they do, or
// every workstation pinning the old key would refuse the release. Returns the succession
// to keep with the release; empty when the key is known already.
std::string SuccessionToKeep(const std::vector<TRelease>& releases, const TSecretKey& key,
                             const std::string& succession) {
    const std::set<std::string> known = KeysOfStore(releases);
    const std::string id = key.Public().Id();
    // A key that signed a release, or that a succession named, needs nothing more.
    if (known.count(id)) return {};
    const bool storeSigned = !known.empty();
    if (succession.empty()) {
        // A store without any known key accepts a key for its first signed release without a
        // succession.
        if (!storeSigned) return {};
        throw EStoreError("The key " + id +
                          " signed no release of this store and no succession names it: make "
                          "it with treskctl keygen DIR --successor-of OLD_KEY, which leaves "
                          "DIR/successor.sig beside the key");
    }
    TSuccession named;
    try {
        named = ReadSuccession(succession);
    } catch (const EStatementError& e) {
        throw EStoreError("The succession beside the key is unreadable: " + e.Message());
    }
    if (named.successor.Id() != id)
        throw EStoreError("The succession beside the key names another key, " +
                          named.successor.Id());
    // In a store with no known keys the signer of the succession is not checked, and the
    // succession is still kept.
    if (storeSigned && !known.count(named.signerId))
        throw EStoreError("The succession beside the key was signed by " + named.signerId +
                          ", a key this store's releases do not know");
    return succession;
}

// Statements that name neither their store nor the release before them cannot be chained
// to a new one: workstations with a pinned key would refuse the whole window.
void RefuseUnchainedStatements(const std::vector<TRelease>& releases) {
    for (const TRelease& earlier : releases) {
        if (earlier.signedStatement.empty()) continue;
        // A single earlier statement whose version is below kStatementVersion refuses the whole
        // publish.
        if (ReadStatement(SplitSignedText(earlier.signedStatement).body).version <
            kStatementVersion) {
            throw EStoreError("Release " + std::to_string(earlier.index) +
                              " was signed before statements named their store and the release "
                              "before them, and workstations with a pinned key would refuse "
                              "the window: publish signed releases into a new store");
        }
    }
}

// The answer a new installation would get once the release is published, as large as it
// can come out: the sizes of the planned files, the widest content hash, the signed
// statement at its length, and file links of a 100-character public address.
void CheckAnswerSize(const std::vector<TRelease>& releases, const TPublishPlan& plan,
                     uint64_t maxAnswerBytes) {
    TRelease estimate = plan.release;
    // For each entry with a file, the size comes from the source as seen at planning. The CRC is
    // INT32_MIN, whose decimal text with its sign is the longest of any int32, and the hash is 64
    // hex digits, the length of a SHA-256 in hex.
    for (TReleaseEntry& entry : estimate.entries) {
        if (entry.kind == TEntryKind::Delete) continue;
        const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
        entry.size = static_cast<int32_t>(plan.sources.at(key).size);
        entry.crc = INT32_MIN;
        entry.sha256 = std::string(64, 'f');
    }
    if (plan.signingKey) {
        estimate.signedStatement =
            SignRelease(estimate, plan.expires, plan.storeId, plan.previous, *plan.signingKey);
        estimate.succession = plan.succession;
    }
    std::vector<const TRelease*> all;
    for (const TRelease& release : releases) all.push_back(&release);
    all.push_back(&estimate);
    const std::string filesUrl = "https://" + std::string(84, 'u') + ":44235/files";
    // The whole definitions text for all releases plus this one is converted to Cp1252, wrapped as
    // a getAppEx SOAP response and measured in bytes.
    const size_t size =
        BuildSoapResponse("getAppEx", platform::ThroughCp1252(BuildDefinitionsText(
                                          all, CumulativeWindow(all, 0), {filesUrl, "PREFIX"})))
            .size();
    // At 1 MiB or more the size is shown in whole MiB, rounded down: 3,500,000 bytes shows as 3
    // MiB.
    auto shown = [](uint64_t bytes) {
        return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " bytes";
    };
    if (size > maxAnswerBytes) {
        throw EStoreError("Release " + std::to_string(plan.release.index) +
                          " would make the answer for a new installation " + shown(size) +
                          ", more than the " + shown(maxAnswerBytes) +
                          " an updater takes: start a new store for it");
    }
}

}  // namespace

TPublishPlan PlanRelease(const TPublishRequest& request) {
    TPublishPlan plan;
    plan.source = request.source;
    plan.store = request.store;
    plan.signingKey = request.signingKey;
    plan.expires = request.expires;
    const Source source(request.source);
    const std::string activate =
        request.activate.empty() ? request.now.substr(0, 8) : request.activate;
    CheckActivation(activate);
    CheckText(request.description);

    const TStorePaths paths(request.store);
    fs::create_directories(platform::FsPath(paths.Releases()));
    // Taken before the releases are loaded, so no other publisher can add one between loading and
    // commit. The plan owns the lock, so it is held until the last copy of the plan is gone.
    plan.lock = std::make_shared<const PublishLock>(paths.PublishLock());

    const std::vector<TRelease> releases = LoadAllReleases(paths);
    const int32_t last = releases.empty() ? 0 : releases.back().index;
    // With no index requested, last + 1 would overflow int32 at INT32_MAX; a requested index there
    // is refused by the check below.
    if (!request.index && last == INT32_MAX) throw EStoreError("The store has no index left");
    TRelease& release = plan.release;
    release.index = request.index.value_or(last + 1);
    if (release.index < 1) throw EStoreError("A release index is 1 or more");
    if (release.index <= last) {
        throw EStoreError("Release " + std::to_string(release.index) +
                          " is not above the last release, " + std::to_string(last));
    }
    // Computed in int64_t so the difference cannot overflow: with last 10 and a bound of 5, index
    // 16 lies 6 above and is refused.
    if (static_cast<int64_t>(release.index) - last > request.maxIndexJump) {
        throw EStoreError("Release " + std::to_string(release.index) + " would lie more than " +
                          std::to_string(request.maxIndexJump) + " above the last release, " +
                          std::to_string(last) +
                          ", and workstations would refuse it (--max-jump sets the bound)");
    }
    plan.previous = last;
    const bool storeSigned =
        std::any_of(releases.begin(), releases.end(),
                    [](const TRelease& earlier) { return !earlier.signedStatement.empty(); });
    // Once any release in the store is signed, publishing without a key is refused.
    if (storeSigned && !request.signingKey) {
        throw EStoreError("The store holds signed releases: publish with --key");
    }
    if (request.signingKey) {
        // The key checks and the store id come before the files are planned, so a wrong key fails
        // before any file is read.
        plan.succession = SuccessionToKeep(releases, *request.signingKey, request.succession);
        RefuseUnchainedStatements(releases);
        plan.storeId = StoreId(paths.Root(), true);
    }
    release.activate = activate;
    release.published = request.now;
    release.description = request.description;

    const Installed installed = InstalledAsOf(releases, paths);
    PlanChanges(source, ReadManifest(source), installed, paths, plan);
    PlanScripts(source, installed, plan);
    // A run whose source matches the installed state in every file, delete and script publishes
    // nothing.
    if (release.entries.empty())
        throw EStoreError("Nothing changed since release " + std::to_string(last));
    CheckFileNames(release);
    // This check comes last because it needs the planned entries and sources, and it signs the
    // estimate with the plan's key.
    CheckAnswerSize(releases, plan, request.maxAnswerBytes);
    return plan;
}

TRelease CommitRelease(const TPublishPlan& plan) {
    const TStorePaths paths(plan.store);
    // Leftovers of a publisher that stopped half-way; nobody else writes here now.
    for (const auto& entry : fs::directory_iterator(platform::FsPath(paths.Releases()))) {
        if (platform::Utf8Path(entry.path().filename()).rfind(".publish-", 0) == 0)
            fs::remove_all(entry.path());
    }
    const Source source(plan.source);
    TRelease release = plan.release;
    // If any step below raises, the destructor removes this folder with every file copied so far.
    ScratchFolder scratch(paths.Releases() + "/.publish-" + std::to_string(release.index));
    fs::create_directories(platform::FsPath(scratch.path()));
    for (TReleaseEntry& entry : release.entries) {
        if (entry.kind == TEntryKind::Delete) continue;
        const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
        const TSourceFile& planned = plan.sources.at(key);
        const platform::FileDescriptor file = source.Open(planned.path);
        const TSourceFile now = source.Identify(file, planned.path);
        // The file is opened again and must be the very file that was planned, by device, number,
        // size and modification time; otherwise nothing is published.
        if (now.device != planned.device || now.fileNumber != planned.fileNumber ||
            now.size != planned.size || now.modifiedNs != planned.modifiedNs) {
            throw EStoreError(Quoted(planned.path) + " changed while it was published");
        }
        // What the record says is what was copied: size and hash of the copy.
        const std::string copy = scratch.path() + "/files/" + key;
        CopyDurably(file.get(), planned.path, copy);
        // The size, CRC and SHA-256 are taken from the copy, not from the source.
        entry.size = static_cast<int32_t>(fs::file_size(platform::FsPath(copy)));
        entry.crc = ReadFileCRC(copy);
        entry.sha256 = Sha256OfFile(copy);
    }
    if (plan.signingKey) {
        // Signed only after every entry has its size and hashes, because SignRelease is given the
        // filled release.
        release.signedStatement =
            SignRelease(release, plan.expires, plan.storeId, plan.previous, *plan.signingKey);
        if (!platform::ReplaceFileAtomically(scratch.path() + "/release.sig",
                                             release.signedStatement)) {
            throw EStoreError(Errno("Cannot write", scratch.path() + "/release.sig"));
        }
        release.succession = plan.succession;
        if (!release.succession.empty() &&
            !platform::ReplaceFileAtomically(scratch.path() + "/successor.sig",
                                             release.succession)) {
            throw EStoreError(Errno("Cannot write", scratch.path() + "/successor.sig"));
        }
    }
    // The record is written from the release once its sizes, hashes, statement and succession are
    // all set.
    if (!platform::ReplaceFileAtomically(scratch.path() + "/release.tsv",
                                         WriteReleaseRecord(release))) {
        throw EStoreError(Errno("Cannot write", scratch.path() + "/release.tsv"));
    }
    SyncTree(scratch.path());
    // The one step that makes the release visible, whole.
    if (!platform::RenameReplace(scratch.path(), paths.Release(release.index))) {
        throw EStoreError(Errno("Cannot publish", paths.Release(release.index)));
    }
    // After the rename the scratch path names nothing, and Keep stops the destructor from removing
    // anything there.
    scratch.Keep();
    // Syncing the releases folder puts the rename itself on the disk.
    platform::SyncFolder(paths.Releases());
    return release;
}

// The temporary plan lives until CommitRelease returns, so its lock covers both steps.
TRelease Publish(const TPublishRequest& request) {
    return CommitRelease(PlanRelease(request));
}

}  // namespace tresk::store
