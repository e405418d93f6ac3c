/*
 * Builds the local path, download URL and backup path for one file entry, turning each "%20" in
 * the name into a space for local paths and each space back into "%20" for the URL. IsSameFolder
 * first compares two folders as canonical text, ignoring letter case, and then by device and file
 * number. TouchesPinFile uses it to tell whether an entry's destination is a pin file directly
 * inside the program folder.
 */
#include "core/update/u_FilePaths.h"

#include <algorithm>

#include "core/common/u_Utility.h"
#include "core/trust/KeyRing.h"
#include "core/update/u_DownloadFolder.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tresk {

std::string WithSpaces(const std::string& name) {
    std::string result;
    result.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // compare with a count of 3 stops at the string's end, so a trailing "%" or "%2" is copied
        // as it is; "a%20b" becomes "a b", with i skipping the "20".
        if (name.compare(i, 3, "%20") == 0) {
            result += ' ';
            i += 2;
        } else {
            result += name[i];
        }
    }
    return result;
}

std::string DestinationPath(const TFileItem& entry) {
    return ToNativePath(entry.DestinationDir() + WithSpaces(entry.Filename()));
}

std::string FileURL(const TFileItem& entry) {
    std::string url = entry.SourceURL();
    // An empty SourceURL yields just "/" before the encoded name.
    if (url.empty() || url.back() != '/') url += '/';
    return url + EncodeSpaces(entry.Filename());
}

std::string BackupPath(const TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    return ChangeFileExt(path, ExtractFileExt(path) + "_bkp");
}

namespace {

std::string SlashedCanonical(std::string path) {
    // Backslashes become "/" before canonicalising so both delimiters collapse alike; the trailing
    // delimiter makes "a/b" and "a/b/" compare equal.
    std::replace(path.begin(), path.end(), '\\', '/');
    return IncludeTrailingPathDelimiter(TUtility::CanonicalPath(path));
}

}  // namespace

bool IsSameFolder(const std::string& a, const std::string& b) {
    if (platform::SameText(SlashedCanonical(a), SlashedCanonical(b))) return true;
    platform::FileInfo first, second;
    // Reached only when the texts differ: both paths must stat as folders with equal device and
    // file number, so another spelling or a link to the same folder still counts; a path that
    // cannot be stat'ed gives false.
    return platform::StatPath(a, first) && platform::StatPath(b, second) &&
           first.type == platform::FileType::Folder && second.type == platform::FileType::Folder &&
           first.device == second.device && first.fileNumber == second.fileNumber;
}

bool TouchesPinFile(const TFileItem& entry) {
    std::string path = DestinationPath(entry);
    std::replace(path.begin(), path.end(), '\\', '/');
    path = TUtility::CanonicalPath(path);
    // The name is taken from the canonical path, so ".." steps or backslashes cannot hide which
    // folder it really sits in.
    const size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Windows drops trailing dots and spaces from a name.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (!IsPinFileName(name)) return false;
    return IsSameFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1),
                        TUtility::ExeDir());
}

}  // namespace tresk
