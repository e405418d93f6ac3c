#include "support/PrivateMounts.h"

#include <sched.h>
#include <sys/mount.h>

#include "support/ForkedChild.h"

namespace tresk::test {

namespace {

bool EnterPrivateMounts() {
    // Root may use its own namespace; others need a user namespace for it. Either way the
    // new mounts must not propagate back to the machine.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

int RunWithPrivateMounts(const std::function<bool()>& prepare, const std::function<int()>& job) {
    ForkedChild child([&] {
        if (!EnterPrivateMounts() || !prepare()) return kNoPrivateMounts;
        return job();
    });
    return child.Release();
}

bool BindOverItself(const std::string& path) {
    return ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool MountTmpfs(const std::string& folder, const std::string& size) {
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

bool Unmount(const std::string& path) {
    return ::umount2(path.c_str(), MNT_DETACH) == 0;
}

}  // namespace tresk::test
