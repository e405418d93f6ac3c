// Runs a step in a child process with mounts of its own, so a test can make a file a
// mount point (it can then be neither removed nor replaced) or give a folder a tiny file
// system, without touching the machine's mounts.
#pragma once

#include <functional>
#include <string>

namespace tresk::test {

// The exit code when the system allows no mount namespace (the test then skips).
constexpr int kNoPrivateMounts = 77;

// Runs job in the child after prepare has set up the mounts; returns job's result, or
// kNoPrivateMounts. Results beyond the exit code go through files.
int RunWithPrivateMounts(const std::function<bool()>& prepare, const std::function<int()>& job);

// Mount helpers for prepare: false when the mount failed.
bool BindOverItself(const std::string& path);
bool MountTmpfs(const std::string& folder, const std::string& size);
bool Unmount(const std::string& path);

}  // namespace tresk::test
