#include "Publisher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "Manifest.h"
#include "ReleaseSigning.h"
#include "StoreError.h"
#include "StorePaths.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace fs = std::filesystem;

namespace tresk::store {

namespace {

// What an installed path holds as of the newest release: the release that placed it.
struct Placed {
    int32_t release;
    TReleaseEntry entry;
};

std::string Errno(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Publishers of one store take turns; the lock goes with the process.
class PublishLock {
public:
    explicit PublishLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (!fd_.valid()) throw EStoreError(Errno("Cannot open the lock", path));
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) throw EStoreError(Errno("Cannot lock", path));
        }
    }

private:
    platform::FileDescriptor fd_;
};

// A folder that is removed with its content unless it is kept.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
    ~ScratchFolder() {
        if (keep_) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

bool SameContent(const std::string& a, const std::string& b) {
    platform::FileDescriptor fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    platform::FileDescriptor fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa.valid()) throw EStoreError(Errno("Cannot read", a));
    if (!fb.valid()) throw EStoreError(Errno("Cannot read", b));
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        const ssize_t na = ::read(fa.get(), ba.data(), ba.size());
        if (na < 0) throw EStoreError(Errno("Cannot read", a));
        size_t got = 0;
        while (got < static_cast<size_t>(na)) {
            const ssize_t nb = ::read(fb.get(), bb.data() + got, static_cast<size_t>(na) - got);
            if (nb < 0) throw EStoreError(Errno("Cannot read", b));
            if (nb == 0) return false;
            got += static_cast<size_t>(nb);
        }
        if (na == 0) return ::read(fb.get(), bb.data(), 1) == 0;
        if (std::memcmp(ba.data(), bb.data(), got) != 0) return false;
    }
}

// Copies a file with its bytes on the disk before it returns; read-only, for a release
// never changes.
void CopyDurably(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    platform::FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throw EStoreError(Errno("Cannot read", from));
    platform::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
    if (!out.valid()) throw EStoreError(Errno("Cannot create", to));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EStoreError(Errno("Cannot read", from));
        if (n == 0) break;
        if (!platform::WriteAll(out.get(),
                                std::string_view(buffer.data(), static_cast<size_t>(n)))) {
            throw EStoreError(Errno("Cannot write", to));
        }
    }
    if (::fsync(out.get()) != 0 || !out.Close()) throw EStoreError(Errno("Cannot write", to));
}

void SyncTree(const std::string& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) platform::SyncFolder(entry.path());
    }
    platform::SyncFolder(root);
}

// The regular files below folder, by "/"-separated path relative to it.
std::vector<std::string> FilesBelow(const std::string& folder, bool flat) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    if (!fs::is_directory(folder)) throw EStoreError("\"" + folder + "\" is no folder");
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        if (it->is_directory() && !it->is_symlink()) {
            if (flat)
                throw EStoreError("\"" + it->path().string() +
                                  "\": scripts lie in database/ itself");
            continue;
        }
        if (!it->is_regular_file()) {
            throw EStoreError("\"" + it->path().string() + "\" is no regular file");
        }
        files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void CheckActivation(const std::string& activate) {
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
    if (!valid) throw EStoreError("The activation date \"" + activate + "\" is no date YYYYMMDD");
}

void CheckText(const std::string& description) {
    for (unsigned char c : description) {
        if (c < 0x20 || c == '<' || c == '>') {
            throw EStoreError("The description may hold neither line breaks, tabs nor < and >");
        }
    }
}

}  // namespace

TRelease Publish(const TPublishRequest& request) {
    const std::string source = request.source;
    if (!fs::is_directory(source)) throw EStoreError("The source \"" + source + "\" is no folder");
    const std::string activate =
        request.activate.empty() ? request.now.substr(0, 8) : request.activate;
    CheckActivation(activate);
    CheckText(request.description);

    const TStorePaths paths(request.store);
    fs::create_directories(paths.Releases());
    PublishLock lock(paths.PublishLock());

    // Leftovers of a publisher that stopped half-way; nobody else writes here now.
    for (const auto& entry : fs::directory_iterator(paths.Releases())) {
        if (entry.path().filename().string().rfind(".publish-", 0) == 0)
            fs::remove_all(entry.path());
    }

    const std::vector<TRelease> releases = LoadAllReleases(paths);
    const int32_t last = releases.empty() ? 0 : releases.back().index;
    if (!request.index && last == INT32_MAX) throw EStoreError("The store has no index left");
    TRelease release;
    release.index = request.index.value_or(last + 1);
    if (release.index < 1) throw EStoreError("A release index is 1 or more");
    if (release.index <= last) {
        throw EStoreError("Release " + std::to_string(release.index) +
                          " is not above the last release, " + std::to_string(last));
    }
    const bool storeSigned =
        std::any_of(releases.begin(), releases.end(),
                    [](const TRelease& earlier) { return !earlier.signedStatement.empty(); });
    if (storeSigned && !request.signingKey) {
        throw EStoreError("The store holds signed releases: publish with --key");
    }
    release.activate = activate;
    release.published = request.now;
    release.description = request.description;

    std::map<std::string, Placed> installed;
    for (const TRelease& earlier : releases) {
        for (const TReleaseEntry& entry : earlier.entries) {
            const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
            if (entry.kind == TEntryKind::Change) installed[key] = {earlier.index, entry};
            if (entry.kind == TEntryKind::Delete) installed.erase(key);
        }
    }

    TManifest manifest;
    const std::string manifestFile = source + "/" + kManifestName;
    std::string manifestText;
    try {
        if (platform::ReadWholeFile(manifestFile, manifestText)) {
            manifest = ParseManifest(manifestText, manifestFile);
        }
    } catch (const EInOutError& e) {
        throw EStoreError(e.Message());
    }

    // Source path of each change, by key.
    std::map<std::string, std::string> copies;
    std::set<std::string> present;
    for (TArea area : {TArea::Program, TArea::Data}) {
        const std::string top = AreaName(area);
        for (const std::string& relative : FilesBelow(source + "/" + top, false)) {
            const std::string key = top + "/" + relative;
            if (const std::string problem = InstalledPathProblem(relative); !problem.empty()) {
                throw EStoreError("\"" + key + "\": " + problem);
            }
            present.insert(key);
            const std::string file = source + "/" + key;
            if (fs::file_size(file) > static_cast<uintmax_t>(INT32_MAX)) {
                throw EStoreError("\"" + key + "\" is larger than the updater's 2 GiB - 1");
            }
            auto known = installed.find(key);
            if (known != installed.end() &&
                SameContent(file, paths.EntryFile(known->second.release, known->second.entry))) {
                continue;
            }
            TReleaseEntry entry;
            entry.area = area;
            entry.path = relative;
            auto flagged = manifest.flags.find(key);
            if (flagged != manifest.flags.end()) entry.flags = flagged->second;
            if (known != installed.end()) entry.flags.Include(TFileFlag::ffOverwrite);
            release.entries.push_back(entry);
            copies[key] = file;
        }
    }
    for (const auto& [key, flags] : manifest.flags) {
        if (!present.count(key))
            throw EStoreError("The manifest flags \"" + key + "\", which the source lacks");
    }
    for (const std::string& key : manifest.deletes) {
        if (present.count(key))
            throw EStoreError("The manifest deletes \"" + key + "\", which the source holds");
        TReleaseEntry entry;
        entry.kind = TEntryKind::Delete;
        AreaFromName(key.substr(0, key.find('/')), entry.area);
        entry.path = key.substr(key.find('/') + 1);
        entry.flags = {TFileFlag::ffDelete};
        release.entries.push_back(entry);
    }
    for (const std::string& name : FilesBelow(source + "/database", true)) {
        TReleaseEntry entry;
        entry.kind = TEntryKind::Script;
        entry.area = TArea::Database;
        entry.path = std::to_string(release.index) + "-" + name;
        if (const std::string problem = InstalledPathProblem(entry.path); !problem.empty()) {
            throw EStoreError("\"database/" + name + "\": " + problem);
        }
        entry.flags = {TFileFlag::ffSQL};
        release.entries.push_back(entry);
        copies["database/" + entry.path] = source + "/database/" + name;
    }
    if (release.entries.empty())
        throw EStoreError("Nothing changed since release " + std::to_string(last));

    // The updater downloads all files of a run into one folder by their names.
    std::map<std::string, std::string> names;
    for (const TReleaseEntry& entry : release.entries) {
        const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
        auto [at, fresh] = names.emplace(EntryFileName(entry), key);
        if (!fresh) {
            throw EStoreError("\"" + at->second + "\" and \"" + key +
                              "\" have the same file name in one release");
        }
    }

    ScratchFolder scratch(paths.Releases() + "/.publish-" + std::to_string(release.index));
    fs::create_directories(scratch.path());
    for (TReleaseEntry& entry : release.entries) {
        if (entry.kind == TEntryKind::Delete) continue;
        const std::string key = std::string(AreaName(entry.area)) + "/" + entry.path;
        const std::string copy = scratch.path() + "/files/" + key;
        CopyDurably(copies.at(key), copy);
        entry.size = static_cast<int32_t>(fs::file_size(copy));
        entry.crc = ReadFileCRC(copy);
        entry.sha256 = Sha256OfFile(copy);
    }
    if (request.signingKey) {
        release.signedStatement = SignRelease(release, request.expires, *request.signingKey);
        if (!platform::ReplaceFileAtomically(scratch.path() + "/release.sig",
                                             release.signedStatement)) {
            throw EStoreError(Errno("Cannot write", scratch.path() + "/release.sig"));
        }
    }
    if (!platform::ReplaceFileAtomically(scratch.path() + "/release.tsv",
                                         WriteReleaseRecord(release))) {
        throw EStoreError(Errno("Cannot write", scratch.path() + "/release.tsv"));
    }
    SyncTree(scratch.path());
    // The one step that makes the release visible, whole.
    if (::rename(scratch.path().c_str(), paths.Release(release.index).c_str()) != 0) {
        throw EStoreError(Errno("Cannot publish", paths.Release(release.index)));
    }
    scratch.Keep();
    platform::SyncFolder(paths.Releases());
    return release;
}

}  // namespace tresk::store
