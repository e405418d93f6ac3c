#include "core/update/u_Containment.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/update/u_FilePaths.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace tresk {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

// The parent of a path below root ("/", or "C:/" on Windows); root is its own parent.
std::string ParentOf(const std::string& path, const std::string& root) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash < root.size() ? root : path.substr(0, slash);
}

bool Within(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    const std::string native = ToNativePath(path);
    const size_t rootLength = platform::RootLength(native);
    if (rootLength == 0) return {};
    std::string root = native.substr(0, rootLength);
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
    push(native.substr(rootLength));
    std::string current = root;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // current holds no link, so its parent is what ".." reaches.
            current = ParentOf(current, root);
            continue;
        }
        const std::string next = current == root ? root + part : current + "/" + part;
        platform::FileInfo info;
        if (!platform::StatLinkBrief(next, info) || info.type != platform::FileType::Link) {
            current = next;
            continue;
        }
        // As the kernel does, also for a link whose target does not exist (yet): a file
        // written there lands where the target names.
        if (++links > kMaxLinks) return {};
        std::string target;
        if (!platform::ReadLink(next, target) || target.empty()) return {};
        target = ToNativePath(target);
        if (const size_t targetRoot = platform::RootLength(target)) {
            root = target.substr(0, targetRoot);
            current = root;
            target = target.substr(targetRoot);
        }
        push(target);
    }
    return current;
}

std::string ResolvedChild(const std::string& resolvedFolder, const std::string& name) {
    if (resolvedFolder.empty()) return {};
    const std::string path =
        resolvedFolder.back() == '/' ? resolvedFolder + name : resolvedFolder + "/" + name;
    platform::FileInfo info;
    if (!platform::StatLinkBrief(path, info) || info.type != platform::FileType::Link) return path;
    return ResolvedPath(path);
}

bool IsPlainFileName(const std::string& name) {
    const std::string spaced = WithSpaces(name);
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos && spaced != "." && spaced != "..";
}

TAllowedFolders::TAllowedFolders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string resolved = ResolvedPath(ExcludeTrailingPathDelimiter(folder));
        if (resolved.empty() || platform::RootLength(resolved) == resolved.size()) continue;
        roots_.push_back(resolved);
    }
}

bool TAllowedFolders::Contains(const std::string& path) const {
    return ContainsResolved(ResolvedPath(path));
}

bool TAllowedFolders::ContainsResolved(const std::string& resolved) const {
    if (resolved.empty()) return false;
    for (const std::string& root : roots_) {
        if (Within(resolved, root)) return true;
    }
    return false;
}

void RefuseEscapingEntries(TUpdateDefinities& set, const TAllowedFolders& allowed) {
    // Thousands of entries share a few folders: each folder is walked once, and of a
    // target only its last step is looked at.
    std::map<std::string, std::string> resolvedFolders;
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
                auto [folder, fresh] = resolvedFolders.try_emplace(entry.DestinationDir());
                if (fresh) folder->second = ResolvedPath(entry.DestinationDir());
                const std::string target =
                    ResolvedChild(folder->second, WithSpaces(entry.Filename()));
                if (!allowed.ContainsResolved(folder->second) ||
                    !allowed.ContainsResolved(target)) {
                    throw Exception(
                        Format("Bestand \"%s\" zou buiten de installatie komen (%s); de update is "
                               "geweigerd",
                               entry.Filename(), ResolvedPath(DestinationPath(entry))));
                }
            }
        }
    }
}

}  // namespace tresk
