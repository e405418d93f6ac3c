// Replaces a file's content in one step (a new file in the same folder, flushed, renamed
// over the old one, the folder flushed), and reads whole files telling "missing" apart
// from "unreadable", so nobody rewrites a file from defaults after a failed read.
#pragma once

#include <string>

namespace tresk::platform {

// Returns false (errno set) when the file could not be written; the old file then stays.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// False when the file does not exist; raises EInOutError when it exists but cannot be
// read completely.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Flushes a folder's entries (a rename in it) to the disk; failures are ignored.
void SyncFolder(const std::string& folder);
// The same for the folder that holds path.
void SyncFolderOf(const std::string& path);

}  // namespace tresk::platform
