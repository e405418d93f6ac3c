// A std::filesystem path made from the program's UTF-8 text, and back. A path made from or
// turned into a plain std::string uses the system's narrow encoding, on Windows not UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace tresk::platform {

inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// UTF-8 with "/" as the delimiter, as paths are inside the program.
inline std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tresk::platform
