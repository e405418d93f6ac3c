#include "core/update/u_Containment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/update/u_FilePaths.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool Within(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    const std::string native = ToNativePath(path);
    if (native.empty() || native.front() != '/') return {};
    // The parts still to walk, last part first; a link puts its target's parts back.
    std::vector<std::string> pending;
    const auto push = [&pending](const std::string& text) {
        size_t end = text.size();
        while (end > 0) {
            const size_t slash = text.rfind('/', end - 1);
            const size_t start = slash == std::string::npos ? 0 : slash + 1;
            if (end > start) pending.push_back(text.substr(start, end - start));
            if (slash == std::string::npos) break;
            end = slash;
        }
    };
    push(native);
    std::string current = "/";
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // current holds no link, so its parent is what ".." reaches.
            current = ParentOf(current);
            continue;
        }
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        // As the kernel does, also for a link whose target does not exist (yet): a file
        // written there lands where the target names.
        if (++links > kMaxLinks) return {};
        std::string target(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0) return {};
        target.resize(static_cast<size_t>(length));
        if (target.front() == '/') current = "/";
        push(target);
    }
    return current;
}

bool IsPlainFileName(const std::string& name) {
    const std::string spaced = WithSpaces(name);
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos && spaced != "." && spaced != "..";
}

TAllowedFolders::TAllowedFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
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
