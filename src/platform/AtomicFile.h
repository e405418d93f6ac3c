// Replaces a file's content in one step: a new file in the same folder, flushed, then
// renamed over the old one, so a reader sees either the old or the new file, never none.
#pragma once

#include <string>

namespace tresk::platform {

// Returns false (errno set) when the file could not be written; the old file then stays.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace tresk::platform
