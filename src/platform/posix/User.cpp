#include "platform/User.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tresk::platform {

std::string SystemLoginName() {
    // Every look at a folder's lock asks for the name, and each asking reads the user
    // database anew: the name of the last user id asked about is kept.
    static std::mutex cacheMutex;
    static std::optional<std::pair<uid_t, std::string>> cached;
    const uid_t user = geteuid();
    std::lock_guard lock(cacheMutex);
    if (cached && cached->first == user) return cached->second;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
        return {};
    }
    cached.emplace(user, result->pw_name);
    return cached->second;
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
