/*
 * Any non-empty override set under the mutex takes precedence over the system's login name;
 * setting an empty name makes LoginName report the system's again.
 */
#include "platform/User.h"

#include <mutex>
#include <utility>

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
    return SystemLoginName();
}

std::string SetLoginNameOverride(std::string name) {
    std::lock_guard lock(userMutex);
    // The swap leaves the previous override in name, which is returned.
    std::swap(NameOverride(), name);
    return name;
}

}  // namespace tresk::platform
