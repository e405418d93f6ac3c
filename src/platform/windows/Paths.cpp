#include <cctype>

#include "platform/Paths.h"

namespace tresk::platform {

// "C:/..." or a share "//server/share/..."; a path that starts with one "/" names the
// current drive's root, which the program never means, so it counts as relative.
size_t RootLength(const std::string& path) {
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        path[2] == '/') {
        return 3;
    }
    if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
        const size_t server = path.find('/', 2);
        if (server == std::string::npos || server == 2) return 0;
        const size_t share = path.find('/', server + 1);
        if (share == server + 1) return 0;
        return share == std::string::npos ? path.size() : share + 1;
    }
    return 0;
}

}  // namespace tresk::platform
