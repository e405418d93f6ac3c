// Opening a file below a folder so that the path stays inside it: it may not leave the
// folder by "..", an absolute part or a link that leads out, and with TLinks::None it may
// pass no link at all. Checks of a path before it is opened can be outrun by a link put in
// its place; these cannot.
#pragma once

#include <string>

#include "platform/FileDescriptor.h"

namespace tresk::platform {

enum class TLinks { StayBeneath, None };

// A folder held open to open files below it; -1 with errno set when path is no folder.
int OpenFolder(const std::string& path);

// Opens the file to read. An invalid descriptor with errno set when it cannot be opened so
// (EXDEV: the path leads out of the folder; ELOOP: a link where none may be). On Linux the
// kernel resolves the path (openat2); Windows has no such call, so there every path is
// walked name by name as OpenNameByName does, and no link is passed in either mode.
FileDescriptor OpenBeneath(int folder, const std::string& path, TLinks links);

// One name at a time, no link passed at all and no "..": what OpenBeneath falls back to
// where the kernel lacks openat2. On Windows also no drive, no root, no ":" (a drive letter
// or a file's stream) in any name.
FileDescriptor OpenNameByName(int folder, const std::string& path);

}  // namespace tresk::platform
