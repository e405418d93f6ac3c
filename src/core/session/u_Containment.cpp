/*
 * Resolves paths against the filesystem and refuses update entries that would land outside the
 * allowed folders. ResolvedPath walks an absolute path one part at a time. Each existing prefix is
 * replaced by its real path, and once a part is missing the rest is appended as written.
 * TAllowedFolders resolves its roots once when it is built. Contains resolves a candidate path and
 * compares it with each root on whole components. RefuseEscapingEntries walks every file of every
 * package of every application and throws on the first entry whose name is a path or whose
 * destination falls outside the roots.
 */
#include "core/session/u_Containment.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/session/u_FilePaths.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

// Returns an empty string when realpath fails, for example on a missing target or a dangling link;
// callers read that as "does not resolve".
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Takes the parent by text alone: "/a/b" gives "/a", while "/a" and "/" both give "/", so ".." can
// never climb above the root.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Matches only on a whole component: root "/opt/app" contains "/opt/app" and "/opt/app/x", but not
// "/opt/apps".
bool Within(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

}  // namespace

// Relative input yields an empty string. For example, with /opt/app existing and /opt/etc missing,
// "/opt/app/../etc/x" becomes "/opt" after "..", then "/opt/etc" fails, exists turns false, and
// the result is "/opt/etc/x".
std::string ResolvedPath(const std::string& path) {
    const std::string native = ToNativePath(path);
    if (native.empty() || native.front() != '/') return {};
    std::string current = "/";
    bool exists = true;
    size_t start = 1;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos) end = native.size();
        const std::string part = native.substr(start, end - start);
        start = end + 1;
        // Empty parts come from doubled or trailing slashes.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // current has no links in it, so its parent is what ".." reaches.
            current = ParentOf(current);
            continue;
        }
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        struct stat info {};
        // Once a part is missing, nothing below it can exist, so lstat is skipped from then on.
        // lstat reports a link itself, so a dangling link is handled here and not in the else
        // branch.
        if (exists && ::lstat(next.c_str(), &info) == 0) {
            const std::string real = RealPath(next);
            // A dangling link leads where its target would be created.
            current = real.empty() ? next : real;
            if (real.empty()) exists = false;
        } else {
            current = next;
            exists = false;
        }
    }
    return current;
}

// Accepts only a bare name: non-empty, with no slash, backslash or NUL. The comparison with "."
// and ".." uses the WithSpaces form of the name.
bool IsPlainFileName(const std::string& name) {
    const std::string spaced = WithSpaces(name);
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos && spaced != "." && spaced != "..";
}

TAllowedFolders::TAllowedFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        // A folder that resolves to nothing or to "/" is dropped, because "/" would contain every
        // path.
        const std::string resolved = ResolvedPath(ExcludeTrailingPathDelimiter(folder));
        if (resolved.empty() || resolved == "/") continue;
        roots_.push_back(resolved);
    }
}

bool TAllowedFolders::Contains(const std::string& path) const {
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty()) return false;
    for (const std::string& root : roots_) {
        if (Within(resolved, root)) return true;
    }
    return false;
}

// Only SQL patches and entries in the program or data folder are checked; any other entry passes
// untouched. Both the destination folder and the full target must resolve inside a root, and the
// first failure rejects the whole set.
void RefuseEscapingEntries(TUpdateDefinities& set, const TAllowedFolders& allowed) {
    for (int a = 0; a < set.Applicaties().Count(); ++a) {
        TPackageCollection& packages = set.Applicaties().Items(a).Packages();
        for (int p = 0; p < packages.Count(); ++p) {
            TFileCollection& files = packages.Items(p).Bestanden();
            for (int f = 0; f < files.Count(); ++f) {
                const TFileItem& entry = files.Items(f);
                const bool patch = entry.Flags().Contains(TFileFlag::ffSQL);
                if (!patch && !entry.InExeDir() && !entry.InDataDir()) continue;
                if (!IsPlainFileName(entry.Filename())) {
                    throw Exception(Format(
                        "Bestandsnaam \"%s\" is geen naam maar een pad; de update is geweigerd",
                        entry.Filename()));
                }
                // A patch script is never placed: only its name is used, in the download
                // folder.
                if (patch) continue;
                const std::string target = DestinationPath(entry);
                if (!allowed.Contains(entry.DestinationDir()) || !allowed.Contains(target)) {
                    throw Exception(
                        Format("Bestand \"%s\" zou buiten de installatie komen (%s); de update is "
                               "geweigerd",
                               entry.Filename(), ResolvedPath(target)));
                }
            }
        }
    }
}

}  // namespace tresk
