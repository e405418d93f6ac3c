// Opening a file below a folder with the kernel keeping the path inside it: the path may
// not leave the folder by "..", an absolute link or a link that leads out, and with
// TLinks::None it may pass no symbolic link at all. Checks of a path before it is opened
// can be outrun by a link put in its place; these cannot.
#pragma once

#include <fcntl.h>

#include <string>

#include "platform/FileDescriptor.h"

namespace tresk::store {

enum class TLinks { StayBeneath, None };

// An invalid descriptor with errno set when the file cannot be opened so (EXDEV: the path
// leads out of the folder; ELOOP: a link where none may be). flags: open(2)'s, e.g.
// O_RDONLY; O_CLOEXEC is always added.
platform::FileDescriptor OpenBeneath(int folder, const std::string& path, TLinks links,
                                     int flags = O_RDONLY);

// What OpenBeneath falls back to where the kernel lacks openat2: one name at a time, no
// link passed at all.
platform::FileDescriptor OpenNameByName(int folder, const std::string& path, int flags);

}  // namespace tresk::store
