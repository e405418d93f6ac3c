#include "platform/User.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace tresk::platform {

namespace {
std::mutex userMutex;
std::string& NameOverride() {
    static std::string name;
    return name;
}
}  // namespace

std::string LoginName() {
    {
        std::lock_guard lock(userMutex);
        if (!NameOverride().empty()) return NameOverride();
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
        return {};
    }
    return result->pw_name;
}

std::string SetLoginNameOverride(std::string name) {
    std::lock_guard lock(userMutex);
    std::swap(NameOverride(), name);
    return name;
}

bool IsAdministrator() {
    if (geteuid() == 0) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i) {
        std::vector<char> buffer(16384);
        group entry{};
        group* result = nullptr;
        if (getgrgid_r(groups[static_cast<size_t>(i)], &entry, buffer.data(), buffer.size(),
                       &result) != 0 ||
            !result) {
            continue;
        }
        std::string name = result->gr_name;
        if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
    return false;
}

}  // namespace tresk::platform
