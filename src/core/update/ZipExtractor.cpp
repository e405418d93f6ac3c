#include "core/update/ZipExtractor.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "platform/FsPath.h"
#include "platform/TempName.h"
#include "platform/Text.h"

namespace tresk {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

struct Member {
    zip_uint64_t index = 0;
    std::string name;      // as stored, for messages
    std::string relative;  // below the base folder, "/" as delimiter
    bool directory = false;
    uint64_t size = 0;
    std::optional<mode_t> mode;  // permission bits stored by a Unix zip tool
};

// Damaged or unsupported content is the archive's fault; anything else happened while
// writing.
TZipStatus StatusOf(int zipError) {
    switch (zipError) {
        case ZIP_ER_CRC:
        case ZIP_ER_INCONS:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ZLIB:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_EOF:
        case ZIP_ER_COMPRESSED_DATA:
            return TZipStatus::zsInvalid;
        default:
            return TZipStatus::zsBusy;
    }
}

[[noreturn]] void RaiseZipError(const std::string& what, zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    throw EZipError(what + ": " + zip_error_strerror(error), StatusOf(code));
}

[[noreturn]] void RaiseRefusal(const std::string& message) {
    throw EZipError(message, TZipStatus::zsIdle);
}

[[noreturn]] void RaiseWriteError(const std::string& what) {
    throw EZipError(what + ": " + std::strerror(errno), TZipStatus::zsBusy);
}

// The member's path below the base folder. Backslashes are delimiters, as archives made
// on Windows use them; a path that could reach outside the base folder is refused.
std::string RelativePath(const std::string& name) {
    const std::string path = ToNativePath(name);
    if (path.empty()) RaiseRefusal("Member without a name");
    if (path.front() == '/') RaiseRefusal(Format("Member \"%s\" has an absolute path", name));
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        RaiseRefusal(Format("Member \"%s\" names a drive", name));
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                RaiseRefusal(Format("Member \"%s\" leaves the destination folder", name));
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string relative;
    for (const auto& part : parts) relative += (relative.empty() ? "" : "/") + part;
    return relative;
}

// Free bytes of the file system that will hold the folder, which may not exist yet.
uint64_t FreeBytesFor(const std::string& path) {
    fs::path folder = platform::FsPath(path);
    std::error_code error;
    while (!folder.empty() && !fs::exists(folder, error)) folder = folder.parent_path();
    const auto u8 = folder.empty() ? std::u8string(u8".") : folder.u8string();
    return platform::FreeBytes(std::string(u8.begin(), u8.end())).value_or(UINT64_MAX);
}

// What the stored Unix bits of a member say; archives made on other systems store none.
constexpr uint32_t kTypeBits = 0170000;
constexpr uint32_t kLinkType = 0120000;
constexpr uint32_t kFolderType = 0040000;

std::vector<Member> Survey(zip_t* archive, const std::string& baseFolder,
                           const TZipLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > limits.maxMembers) {
        RaiseRefusal(Format("Archive holds %d members, more than %d", count, limits.maxMembers));
    }
    std::vector<Member> members;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            RaiseZipError(Format("Member %d", i), zip_get_error(archive));
        }
        Member member;
        member.index = static_cast<zip_uint64_t>(i);
        member.name = (stat.valid & ZIP_STAT_NAME) ? stat.name : "";
        member.relative = RelativePath(member.name);
        member.directory = member.name.back() == '/' || member.name.back() == '\\';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, member.index, 0, &system, &attributes);
        const uint32_t unixMode = system == ZIP_OPSYS_UNIX ? (attributes >> 16) : 0;
        if ((unixMode & kTypeBits) == kLinkType) {
            RaiseRefusal(Format("Member \"%s\" is a symbolic link", member.name));
        }
        if ((unixMode & kTypeBits) == kFolderType) member.directory = true;
        // Stored bits pass the umask like any new file's: an archive cannot make a
        // world-writable file in the installation.
        if ((unixMode & 0777) != 0) member.mode = unixMode & 0777 & ~platform::CurrentUmask();
        if (!member.directory) {
            if (!(stat.valid & ZIP_STAT_SIZE)) {
                throw EZipError(Format("Member \"%s\" has no size", member.name),
                                TZipStatus::zsInvalid);
            }
            member.size = stat.size;
            total += std::min<uint64_t>(stat.size, limits.maxTotalBytes + 1);
            if (total > limits.maxTotalBytes) {
                RaiseRefusal(
                    Format("Archive unpacks to more than %s",
                           TUtility::FormatSize(static_cast<int64_t>(limits.maxTotalBytes))));
            }
        }
        for (const std::string& reserved : limits.reservedNames) {
            std::string name = member.relative;
            // Windows drops trailing dots and spaces from a name.
            while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
            if (platform::SameText(name, reserved))
                RaiseRefusal(
                    Format("Member \"%s\" would replace \"%s\", which no update may "
                           "change",
                           member.name, reserved));
        }
        if (!member.relative.empty()) members.push_back(std::move(member));
    }
    if (total > FreeBytesFor(baseFolder)) {
        RaiseRefusal(Format("Archive unpacks to %s, more than the free space in \"%s\"",
                            TUtility::FormatSize(static_cast<int64_t>(total)), baseFolder));
    }
    return members;
}

// Writes into an unnamed-for-now temporary file that becomes the member only when whole.
void WriteMember(zip_t* archive, const Member& member, const std::string& target) {
    ZipFile file(zip_fopen_index(archive, member.index, 0));
    if (!file) RaiseZipError(Format("Member \"%s\"", member.name), zip_get_error(archive));
    std::string temp = platform::TempTemplateBeside(target);
    platform::FileDescriptor out(platform::MakeTempFile(temp));
    if (!out.valid()) RaiseWriteError(Format("Cannot create a file beside \"%s\"", target));
    try {
        std::vector<char> buffer(65536);
        uint64_t written = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0)
                RaiseZipError(Format("Member \"%s\"", member.name), zip_file_get_error(file.get()));
            if (n == 0) break;
            written += static_cast<uint64_t>(n);
            // The stated size was checked against the limits; more data than stated is
            // the signature of a crafted archive.
            if (written > member.size) {
                throw EZipError(
                    Format("Member \"%s\" unpacks to more than its stated size", member.name),
                    TZipStatus::zsBusy);
            }
            if (!platform::WriteAll(out.get(),
                                    std::string_view(buffer.data(), static_cast<size_t>(n)))) {
                RaiseWriteError(Format("Cannot write \"%s\"", target));
            }
        }
        const unsigned mode = member.mode.value_or(platform::NewFileMode());
        if (!platform::SetFileMode(out.get(), mode) || !platform::SyncFile(out.get()) ||
            !out.Close()) {
            RaiseWriteError(Format("Cannot write \"%s\"", target));
        }
        if (!platform::RenameReplace(temp, target)) {
            RaiseWriteError(Format("Cannot replace \"%s\"", target));
        }
    } catch (...) {
        platform::RemoveFile(temp);
        throw;
    }
}

// A link already in the destination (a folder replaced by a link to elsewhere) would carry
// the members written through it out of the destination: such an archive is refused
// before anything is written. The last part of a file member may be a link: the member
// replaces the link itself.
void RefuseLinksOnTheWay(const std::string& base, const std::vector<Member>& members) {
    std::set<std::string> seen;
    for (const Member& member : members) {
        // The folders on the way, and a folder member itself.
        std::vector<std::string> parts;
        for (size_t at = member.relative.find('/'); at != std::string::npos;
             at = member.relative.find('/', at + 1)) {
            parts.push_back(member.relative.substr(0, at));
        }
        if (member.directory) parts.push_back(member.relative);
        for (const std::string& part : parts) {
            if (!seen.insert(part).second) continue;
            platform::FileInfo info;
            const std::string path = base + "/" + part;
            if (platform::StatLink(path, info) && info.type == platform::FileType::Link) {
                RaiseRefusal(Format("Member \"%s\" would be written through the link \"%s\"",
                                    member.name, path));
            }
        }
    }
}

void CreateFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(platform::FsPath(folder), error);
    if (error || !DirectoryExists(folder)) {
        errno = error ? error.value() : ENOTDIR;
        RaiseWriteError(Format("Cannot create folder \"%s\"", folder));
    }
}

}  // namespace

void TZipExtractor::Closer::operator()(zip* archive) const {
    zip_discard(archive);
}

TZipExtractor::TZipExtractor(const std::string& archivePath) {
    int code = 0;
    FArchive.reset(zip_open(ToNativePath(archivePath).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!FArchive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError(Format("Cannot open \"%s\": %s", archivePath, message),
                        TZipStatus::zsInvalid);
    }
}

TZipExtractor::~TZipExtractor() = default;

int64_t TZipExtractor::MemberCount() const {
    return zip_get_num_entries(FArchive.get(), 0);
}

void TZipExtractor::ExtractAll(const std::string& baseFolder, const TZipLimits& limits) {
    const std::string base = ExcludeTrailingPathDelimiter(ToNativePath(baseFolder));
    const std::vector<Member> members = Survey(FArchive.get(), base, limits);
    RefuseLinksOnTheWay(base, members);
    CreateFolder(base);
    for (const Member& member : members) {
        const std::string target = base + "/" + member.relative;
        if (member.directory) {
            CreateFolder(target);
            continue;
        }
        CreateFolder(ExcludeTrailingPathDelimiter(ExtractFilePath(target)));
        WriteMember(FArchive.get(), member, target);
    }
    // Folder bits last, so that a folder without write permission is still filled.
    for (const Member& member : members) {
        if (member.directory && member.mode) {
            platform::SetPathMode(base + "/" + member.relative, *member.mode);
        }
    }
    platform::SyncFolder(base);
}

}  // namespace tresk
