// Whether another process holds a file open: on Linux read from /proc (a program that keeps
// a file open without locking it shows only there), on Windows by the sharing rules and the
// restart manager.
#pragma once

#include <string>

namespace tresk::platform {

// True when a process other than this one has an open descriptor on the file (the same
// device and inode, under whatever name it was opened, also after that name went away).
// Not seen: processes whose descriptors this user may not read (other users' processes
// unless we run as root), mappings without a descriptor, and every process on another
// machine that reaches the file over a network share. False when the file does not exist
// or /proc cannot be read.
// On Windows: true when the file cannot be opened without sharing (ERROR_SHARING_VIOLATION)
// and the restart manager names a process other than this one, or names none (a holder it
// cannot see: a process on another machine over a share, or a system without it, as Wine).
// False when the file is missing or cannot be opened for another reason.
bool OtherProcessHoldsFile(const std::string& path);

}  // namespace tresk::platform
