// Reading a zip archive and unpacking it below one folder, refusing archives that would
// write outside that folder or fill the disk; each member appears whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

struct zip;

namespace tresk {

// What the zip engine was doing when it failed: the archive could not be read as one
// (zsInvalid), the archive was refused before anything was written (zsIdle), or writing
// the members failed (zsBusy).
enum class TZipStatus : uint8_t { zsInvalid, zsIdle, zsBusy };

class EZipError : public Exception {
public:
    EZipError(const std::string& message, TZipStatus status)
        : Exception(message, "EZipError"), status_(status) {}
    TZipStatus Status() const { return status_; }

private:
    TZipStatus status_;
};

struct TZipLimits {
    int64_t maxMembers = 100000;
    uint64_t maxTotalBytes = uint64_t{4} << 30;
    // Names at the top of the base folder that no member may take (without regard to
    // case): what an update must never replace there.
    std::vector<std::string> reservedNames;
};

class TZipExtractor {
public:
    // Raises EZipError (zsInvalid) when the file cannot be read as a zip archive.
    explicit TZipExtractor(const std::string& archivePath);
    ~TZipExtractor();
    TZipExtractor(const TZipExtractor&) = delete;
    TZipExtractor& operator=(const TZipExtractor&) = delete;

    int64_t MemberCount() const;

    // Checks every member first (names, links, links already in the destination on the
    // member's way, count, sizes, free space) and refuses the whole archive on the first
    // bad one, naming it; then writes each member into a temporary file beside its place
    // and renames it there, replacing what is there. Unix permission bits stored in the
    // archive are kept as far as the umask allows.
    void ExtractAll(const std::string& baseFolder, const TZipLimits& limits = {});

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Closer> FArchive;
};

}  // namespace tresk
