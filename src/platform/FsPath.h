// A std::filesystem path made from the program's UTF-8 text. A path made from a plain
// std::string takes it in the system's narrow encoding, which on Windows is not UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace tresk::platform {

inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tresk::platform
