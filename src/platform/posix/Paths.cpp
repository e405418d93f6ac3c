/*
 * Gives the length of a path's root on POSIX: 1 for a leading slash, else 0.
 */
#include "platform/Paths.h"

namespace tresk::platform {

size_t RootLength(const std::string& path) {
    return !path.empty() && path.front() == '/' ? 1 : 0;
}

}  // namespace tresk::platform
