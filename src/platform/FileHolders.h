// Which processes on this machine hold a file open, read from /proc: a program that keeps
// a file open without locking it is visible only here.
#pragma once

#include <string>

namespace tresk::platform {

// True when a process other than this one has an open descriptor on the file (the same
// device and inode, under whatever name it was opened, also after that name went away).
// Not seen: processes whose descriptors this user may not read (other users' processes
// unless we run as root), mappings without a descriptor, and every process on another
// machine that reaches the file over a network share. False when the file does not exist
// or /proc cannot be read.
bool OtherProcessHoldsFile(const std::string& path);

}  // namespace tresk::platform
