// Path helpers and the program's own location.

#include <vector>

#include "core/common/u_Utility.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/User.h"

namespace tresk {

std::string ToNativePath(const std::string& path) {
    return platform::NativePath(path);
}

std::string StripLongPathPrefix(const std::string& path) {
    // rfind from position 0 tests only the start of the path.
    return path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    // Either delimiter counts as present; otherwise "/" is added, so an empty path becomes "/".
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path;
    return path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string ExtractFilePath(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
    // Searching for the dot and the delimiters together ignores a dot in a folder name:
    // "v1.2/tresk" has no extension, "a.tar.gz" gives ".gz".
    size_t pos = path.find_last_of("./\\");
    if (pos == std::string::npos || path[pos] != '.') return {};
    return path.substr(pos);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    size_t pos = path.find_last_of("./\\");
    // With no extension the new one is appended: "v1.2/tresk" with ".ini" gives "v1.2/tresk.ini".
    if (pos == std::string::npos || path[pos] != '.') return path + ext;
    return path.substr(0, pos) + ext;
}

bool FileExists(const std::string& path) {
    platform::FileInfo info;
    // Anything that exists and is not a folder counts as a file; a failed stat counts as absent.
    return platform::StatBrief(path, info) && info.type != platform::FileType::Folder;
}

bool DirectoryExists(const std::string& path) {
    platform::FileInfo info;
    return platform::StatBrief(path, info) && info.type == platform::FileType::Folder;
}

std::string TUtility::ExeFileName() {
    std::string path = platform::ProgramPath();
    // Windows long-path prefixes may reach us through a copied path; they mean nothing here.
    size_t pos = platform::UpperCase(path).find("\\\\?\\");
    // Unlike StripLongPathPrefix, the prefix is removed wherever it is first found, not only at
    // the start.
    if (pos != std::string::npos) path.erase(pos, 4);
    return path;
}

std::string TUtility::ExeDir() {
    return StripLongPathPrefix(IncludeTrailingPathDelimiter(ExtractFilePath(ExeFileName())));
}

std::string TUtility::UserName() {
    return platform::UpperCase(platform::LoginName());
}

std::string TUtility::ComputerName() {
    // The computer name is always empty.
    return {};
}

std::string TUtility::FileVersionInfo(const std::string& fileName) {
    // Only the program's own version is known; the updater asks about nothing else.
    std::string name = platform::Trim(fileName);
    // An empty or a trimmed name equal to the program's path answers the built-in version; any
    // other name answers empty.
    if (name.empty() || name == ExeFileName()) return TRESK_VERSION;
    return {};
}

// Resolves "." and ".." from the text alone, without touching the file system; only "/" separates
// parts after the root.
std::string TUtility::CanonicalPath(const std::string& path) {
    if (path.empty()) return path;
    const size_t rootLength = platform::RootLength(path);
    const bool absolute = rootLength > 0;
    const bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    size_t start = rootLength;
    // The "<=" also reads the part after the last "/"; start then passes the end and the loop
    // stops.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." cancels the part before it unless that part is ".." too; at the root of an
            // absolute path it is dropped, while a relative one keeps it: "a/../../b" gives
            // "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = path.substr(0, rootLength);
    for (size_t i = 0; i < parts.size(); ++i) {
        result += parts[i];
        if (i + 1 < parts.size()) result += "/";
    }
    if (trailing && !parts.empty()) result += "/";
    // A path that resolves to nothing, such as "./", becomes ".".
    return result.empty() ? "." : result;
}

}  // namespace tresk
