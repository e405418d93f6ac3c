// Paths that arrive from Windows-minded sources (the service, definitions, ini files,
// the registry store) use "\" as delimiter; here "/" is.
#pragma once

#include <cstddef>
#include <string>

namespace tresk::platform {

inline std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// How much of a path (with "/" delimiters) names its root: "/" here; on Windows "C:/" or
// "//server/share/". 0 for a relative path; a path is absolute when this is not 0.
size_t RootLength(const std::string& path);
inline bool IsAbsolutePath(const std::string& path) {
    return RootLength(path) > 0;
}

}  // namespace tresk::platform
