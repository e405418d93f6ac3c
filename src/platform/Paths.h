// Paths that arrive from Windows-minded sources (the service, definitions, ini files,
// the registry store) use "\" as delimiter; here "/" is.
#pragma once

#include <string>

namespace tresk::platform {

inline std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace tresk::platform
