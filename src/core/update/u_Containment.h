// Where the actions of an update run may write, delete and start files: inside the
// installation's real folders or a built-in special folder, whatever a document says.
#pragma once

#include <string>
#include <vector>

namespace tresk {

class TUpdateDefinities;
class TFileItem;

class TAllowedFolders {
public:
    // Folders with or without a trailing delimiter; each is resolved as it stands now.
    // The root folder alone never counts: it would allow everything.
    explicit TAllowedFolders(const std::vector<std::string>& folders);
    // True when path, resolved the way the kernel resolves it, lies in one of the folders.
    bool Contains(const std::string& path) const;
    // The same for a path ResolvedPath has resolved already.
    bool ContainsResolved(const std::string& resolved) const;
    const std::vector<std::string>& Roots() const { return roots_; }

private:
    std::vector<std::string> roots_;
};

// The path the kernel would reach: "." and ".." steps and symbolic links resolved as far as
// the path exists, the rest appended. Empty for a relative path.
std::string ResolvedPath(const std::string& path);

// ResolvedPath of name inside a folder that ResolvedPath returned: only the last step is
// looked at. Empty when the folder is.
std::string ResolvedChild(const std::string& resolvedFolder, const std::string& name);

// A file name as an entry may carry it: not empty, no folder part, not "." or "..".
bool IsPlainFileName(const std::string& name);

// Raises an Exception naming the first entry that could act outside the allowed folders:
// a Filename that is a path, or (for an entry placed in a folder) a destination that
// resolves elsewhere. Entries never due (neither folder flag nor a patch script) are let
// be. Run after the entries' folders were expanded.
void RefuseEscapingEntries(TUpdateDefinities& set, const TAllowedFolders& allowed);

}  // namespace tresk
