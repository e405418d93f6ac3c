/*
 * Gives each user one private download folder, makes sure it is a real folder owned by the user
 * with no access for others, and locks it for one session at a time. TDownloadCopies decides, once
 * per entry and run, which folder that entry's copy goes into. Entries whose file names match go
 * into numbered subfolders, so no copy overwrites another. GetDownloadFolder and
 * EnsurePrivateFolder both run before any copy path is handed out.
 */
#include "core/update/u_DownloadFolder.h"

#include <cerrno>
#include <cstring>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tresk {

using platform::UpperCase;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that holds the searched text,
    // such as " " becoming "%20", is not replaced again.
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
    // EEXIST is accepted because the folder may be left from an earlier run; the checks below
    // decide whether it can still be used.
    if (!platform::MakeFolder(path, 0700) && errno != EEXIST) {
        throw EInOutError(Format("Map \"%s\" kan niet aangemaakt worden: %s", folder,
                                 std::string(std::strerror(errno))));
    }
    platform::FileInfo info;
    // The link itself is described rather than its target, so a symbolic link fails the folder
    // test below.
    if (!platform::StatLink(path, info)) {
        throw EInOutError(
            Format("Map \"%s\" is niet bereikbaar: %s", folder, std::string(std::strerror(errno))));
    }
    if (info.type != platform::FileType::Folder) {
        throw EInOutError(Format("Map \"%s\" is geen map maar een verwijzing of bestand", folder));
    }
    if (!platform::OwnedByUser(path)) {
        throw EInOutError(Format("Map \"%s\" is van een andere gebruiker", folder));
    }
    // The mode is only changed when group or other bits are set; if it cannot be tightened, the
    // folder is refused.
    if ((info.mode & 077) != 0 && !platform::SetPathMode(path, 0700)) {
        throw EInOutError(Format("Map \"%s\" is ook voor anderen toegankelijk", folder));
    }
}

}  // namespace

std::string DownloadFolderPath() {
    const std::string temp = platform::TempFolderFromEnvironment();
    return temp.empty() ? platform::DefaultDownloadFolder() : temp + "ZRT/";
}

std::string GetDownloadFolder() {
    const std::string temp = platform::TempFolderFromEnvironment();
    const std::string folder = DownloadFolderPath();
    if (!temp.empty()) {
        const std::string parent = ExcludeTrailingPathDelimiter(temp);
        // The temporary parent is made first so that making the private folder has a place to go.
        if (!DirectoryExists(parent) && !platform::MakeFolder(parent, 0700) && errno != EEXIST) {
            throw EInOutError(Format("Map \"%s\" kan niet aangemaakt worden", parent));
        }
    }
    EnsurePrivateFolder(folder);
    return folder;
}

platform::FileDescriptor TakeDownloadFolder() {
    const std::string lock = GetDownloadFolder() + ".session.lock";
    // The lock file lives inside the checked folder, and no-follow refuses a link planted at its
    // name.
    platform::FileDescriptor fd(platform::OpenFile(
        lock, platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenNoFollow, 0600));
    if (!fd.valid()) {
        throw EInOutError(Format("Map \"%s\" kan niet gebruikt worden: %s", DownloadFolderPath(),
                                 std::string(std::strerror(errno))));
    }
    if (!platform::TryLockFile(fd.get())) {
        // EWOULDBLOCK means another session holds the lock; any other error means the folder
        // cannot be used.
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
    // Names are compared in upper case with %20 read as a space, so "a%20b.exe" and "A B.EXE"
    // count as one name. The first entry gets the base folder, and the second gets base + "1/".
    const int seen = names_[UpperCase(SpacesFromPercent20(entry.Filename()))]++;
    std::string folder = base;
    if (seen > 0) {
        folder = Format("%s%d/", base, seen);
        EnsurePrivateFolder(folder);
    }
    // The choice is cached by the entry's address, so later calls do not bump the name count
    // again.
    folders_.emplace(&entry, folder);
    return folder;
}

std::string TDownloadCopies::CopyOf(const TFileItem& entry) {
    return FolderOf(entry) + SpacesFromPercent20(entry.Filename());
}

}  // namespace tresk
