// Moving a file to a name that must not exist yet, so that the name never shows a partial
// file, and the permission bits a newly placed file gets.
#pragma once

#include <sys/types.h>

#include <string>

namespace tresk::platform {

// Renames within one file system; fails (errno EEXIST) when target exists, and with EXDEV
// across file systems. False with errno set on failure.
bool RenameNoReplace(const std::string& source, const std::string& target);

// What a move does to make its result last through a power loss.
enum class MoveDurability {
    Now,       // the source is flushed before the rename, the target's folder after it
    Deferred,  // the caller flushed the source already and flushes the folder later
};

// Moves source to target with the given permission bits. On one file system a rename;
// across file systems a copy into a temporary file beside target, flushed, renamed into
// place, and then the source removed. Fails when target exists. On failure (false, errno
// set) target does not exist and source is kept.
bool MoveFileNoReplace(const std::string& source, const std::string& target, mode_t mode,
                       MoveDurability durability = MoveDurability::Now);

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask();
// The bits a new file gets: 0666 without the umask's bits.
mode_t NewFileMode();
mode_t NewFileMode(mode_t umask);
// The execute bits the umask allows.
mode_t AllowedExecuteBits();
mode_t AllowedExecuteBits(mode_t umask);

}  // namespace tresk::platform
