#include "core/update/u_FilePaths.h"

#include "core/common/u_Utility.h"
#include "core/update/u_DownloadFolder.h"

namespace tresk {

std::string WithSpaces(const std::string& name) {
    std::string result;
    result.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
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
    if (url.empty() || url.back() != '/') url += '/';
    return url + EncodeSpaces(entry.Filename());
}

std::string BackupPath(const TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    return ChangeFileExt(path, ExtractFileExt(path) + "_bkp");
}

}  // namespace tresk
