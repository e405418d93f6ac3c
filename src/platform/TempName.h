// The names of the updater's own temporary files, made beside the file they become, so
// that a later session recognises what a killed run left behind and removes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tresk::platform {

// A template for mkstemp beside target: the target's name, a marker and six "X".
std::string TempTemplateBeside(const std::string& target);
// Whether a file name (no folder) is one such temporary file.
bool IsTempLeftover(std::string_view fileName);

struct TLeftoverSweep {
    int removed = 0;
    bool complete = true;  // false when the entry budget ran out first
};
// Removes the temporary files left in folder and the folders below it that nobody has
// written to for minAgeSeconds (a file being written by another workstation's updater
// right now is younger). Symbolic links are neither followed nor removed; at most
// maxEntries entries are looked at, so a huge shared folder costs a bounded time.
TLeftoverSweep RemoveTempLeftovers(const std::string& folder, int64_t maxEntries,
                                   int64_t minAgeSeconds);

}  // namespace tresk::platform
