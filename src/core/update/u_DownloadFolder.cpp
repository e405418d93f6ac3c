#include "core/update/u_DownloadFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace tresk {

using platform::UpperCase;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A folder another user could reach or swap would let them plant a file that the run then
// installs: only our own real folder with no access for others is used.
void EnsurePrivateFolder(const std::string& folder) {
    const std::string path = ExcludeTrailingPathDelimiter(folder);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw EInOutError(Format("Map \"%s\" kan niet aangemaakt worden: %s", folder,
                                 std::string(std::strerror(errno))));
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        throw EInOutError(
            Format("Map \"%s\" is niet bereikbaar: %s", folder, std::string(std::strerror(errno))));
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        throw EInOutError(Format("Map \"%s\" is geen map maar een verwijzing of bestand", folder));
    }
    if (info.st_uid != ::geteuid()) {
        throw EInOutError(Format("Map \"%s\" is van een andere gebruiker", folder));
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        throw EInOutError(Format("Map \"%s\" is ook voor anderen toegankelijk", folder));
    }
}

}  // namespace

std::string DownloadFolderPath() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) return IncludeTrailingPathDelimiter(tmpdir) + "ZRT/";
    return Format("/tmp/ZRT-%d/", static_cast<int>(::geteuid()));
}

std::string GetDownloadFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = DownloadFolderPath();
    if (tmpdir && *tmpdir) {
        const std::string parent = ExcludeTrailingPathDelimiter(tmpdir);
        if (!DirectoryExists(parent) && ::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            throw EInOutError(Format("Map \"%s\" kan niet aangemaakt worden", parent));
        }
    }
    EnsurePrivateFolder(folder);
    return folder;
}

platform::FileDescriptor TakeDownloadFolder() {
    const std::string lock = GetDownloadFolder() + ".session.lock";
    platform::FileDescriptor fd(
        ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        throw EInOutError(Format("Map \"%s\" kan niet gebruikt worden: %s", DownloadFolderPath(),
                                 std::string(std::strerror(errno))));
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw Exception(
                "Op deze werkplek is al een andere update van deze gebruiker bezig; probeer "
                "het later opnieuw");
        }
        throw EInOutError(Format("Map \"%s\" kan niet gebruikt worden: %s", DownloadFolderPath(),
                                 std::string(std::strerror(errno))));
    }
    return fd;
}

std::string EncodeSpaces(const std::string& text) {
    return ReplaceAll(text, " ", "%20");
}

std::string SpacesFromPercent20(const std::string& text) {
    return ReplaceAll(text, "%20", " ");
}

std::string TDownloadCopies::FolderOf(const TFileItem& entry) {
    auto known = folders_.find(&entry);
    if (known != folders_.end()) return known->second;
    if (base_.empty()) base_ = GetDownloadFolder();
    const std::string& base = base_;
    const int seen = names_[UpperCase(SpacesFromPercent20(entry.Filename()))]++;
    std::string folder = base;
    if (seen > 0) {
        folder = Format("%s%d/", base, seen);
        EnsurePrivateFolder(folder);
    }
    folders_.emplace(&entry, folder);
    return folder;
}

std::string TDownloadCopies::CopyOf(const TFileItem& entry) {
    return FolderOf(entry) + SpacesFromPercent20(entry.Filename());
}

}  // namespace tresk
