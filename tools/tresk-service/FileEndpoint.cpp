/*
 * Serves the files of active releases. The constructor opens the store folder once, and each
 * request then takes a catalogue snapshot, checks the release is active and lists the name, and
 * opens the file beneath that descriptor. The reply carries validators and an optional single byte
 * range, with the open file descriptor handed to the reply to be sent rather than read into memory
 * here.
 */
#include "FileEndpoint.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "ByteRange.h"
#include "platform/OpenBeneath.h"
#include "store/StoreError.h"

namespace tresk::service {

namespace {

THttpReply NotFound() {
    return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
}

// Builds the fixed HTTP date form in GMT with English names, which strftime would make depend on
// the locale.
std::string HttpDate(std::time_t at) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday],
                  parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

// Combines inode, size and modification time in nanoseconds, so replacing or rewriting the file
// changes the tag.
std::string ETag(const struct stat& info) {
    char text[80];
    std::snprintf(text, sizeof text, "\"%llx-%llx-%llx\"",
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    return text;
}

// Whether release index is served now: listed whole and active.
bool Served(const store::TCatalogSnapshot& snapshot, int32_t index) {
    // The active set is computed at the current local stamp, so a release scheduled for later is
    // not served yet.
    for (const store::TRelease* release : store::ActiveReleases(snapshot, store::LocalStampNow())) {
        if (release->index == index) return true;
    }
    return false;
}

// Whether name is the signed statement or the succession that release index carries: they
// are served beside its files, so that what is signed can be fetched and checked alone.
// Stored files always lie below an area folder, so these names never stand for one.
bool IsSignedDocument(const store::TCatalogSnapshot& snapshot, int32_t index,
                      const std::string& name) {
    for (const auto& release : snapshot.releases) {
        if (release->index != index) continue;
        return (name == "release.sig" && !release->signedStatement.empty()) ||
               (name == "successor.sig" && !release->succession.empty());
    }
    return false;
}

}  // namespace

TFileEndpoint::TFileEndpoint(const store::TStorePaths& paths,
                             std::shared_ptr<store::TReleaseCatalog> catalog)
    : store_(::open(paths.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      catalog_(std::move(catalog)) {
    if (!store_.valid()) {
        throw store::EStoreError("Cannot open the store \"" + paths.Root() +
                                 "\": " + std::strerror(errno));
    }
}

THttpReply TFileEndpoint::Handle(const THttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        THttpReply reply = THttpReply::Text(MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD.\n");
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }
    // The path arrives decoded: every escape of ".." is a plain ".." here.
    std::vector<std::string> names;
    // Empty names are skipped, so "//" and a trailing "/" collapse. A "." or ".." anywhere gives
    // 404 instead of being resolved.
    const std::string rest = request.path.substr(std::string(kFilesPrefix).size());
    size_t from = 0;
    while (from <= rest.size()) {
        size_t slash = rest.find('/', from);
        if (slash == std::string::npos) slash = rest.size();
        const std::string name = rest.substr(from, slash - from);
        if (name == "." || name == "..") return NotFound();
        if (!name.empty()) names.push_back(name);
        from = slash + 1;
    }
    // At least a release index and one name are needed.
    if (names.size() < 2) return NotFound();
    int32_t index = 0;
    auto [end, error] = std::from_chars(names[0].data(), names[0].data() + names[0].size(), index);
    // Comparing with to_string keeps one URL per release: "012" parses as 12 but is refused.
    if (error != std::errc() || end != names[0].data() + names[0].size() ||
        std::to_string(index) != names[0]) {
        return NotFound();
    }
    std::string stored;
    // For example "/files/12/a/b.bin" gives stored "a/b.bin" and then relative
    // "releases/12/files/a/b.bin".
    for (size_t i = 1; i < names.size(); ++i) stored += (i > 1 ? "/" : "") + names[i];
    // One snapshot is used for both the Served and the listing checks, so a catalogue change
    // between them cannot mix two states.
    const auto snapshot = catalog_->Current();
    if (!Served(*snapshot, index)) return NotFound();
    std::string relative = "releases/" + names[0] + "/";
    if (IsSignedDocument(*snapshot, index, stored)) {
        relative += stored;
    } else if (snapshot->Stores(index, stored)) {
        relative += "files/" + stored;
    } else {
        return NotFound();
    }
    // Links may lead anywhere beneath the store, never out of it.
    std::shared_ptr<platform::FileDescriptor> file(new platform::FileDescriptor(
        platform::OpenBeneath(store_.get(), relative, platform::TLinks::StayBeneath)));
    struct stat info {};
    if (!file->valid() || ::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return NotFound();
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const std::string etag = ETag(info);

    THttpReply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"},
                     {"Last-Modified", HttpDate(info.st_mtim.tv_sec)},
                     {"ETag", etag},
                     {"Accept-Ranges", "bytes"}};
    // A matching tag gets 304 with the validator headers and no file.
    if (request.header("If-None-Match") == etag) {
        reply.status = MHD_HTTP_NOT_MODIFIED;
        return reply;
    }
    std::optional<std::string> range = request.header("Range");
    // A range of another version of the file would splice two versions together.
    if (auto ifRange = request.header("If-Range"); ifRange && *ifRange != etag) range.reset();
    const TByteRange part = ParseByteRange(range, size);
    switch (part.kind) {
        case TByteRange::Kind::Unsatisfiable:
            reply.status = MHD_HTTP_RANGE_NOT_SATISFIABLE;
            reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return reply;
        case TByteRange::Kind::Part:
            reply.status = MHD_HTTP_PARTIAL_CONTENT;
            // Offset 500 and length 500 of 1000 bytes give "bytes 500-999/1000".
            reply.headers.emplace_back("Content-Range",
                                       "bytes " + std::to_string(part.offset) + "-" +
                                           std::to_string(part.offset + part.length - 1) + "/" +
                                           std::to_string(size));
            break;
        case TByteRange::Kind::Whole:
            reply.status = MHD_HTTP_OK;
            break;
    }
    // For Whole the range is offset 0 and the full size, so the same three fields cover every 200
    // and 206 reply.
    reply.file = std::move(file);
    reply.offset = part.offset;
    reply.length = part.length;
    return reply;
}

}  // namespace tresk::service
