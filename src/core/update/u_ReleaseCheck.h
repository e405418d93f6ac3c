// With publisher keys pinned on the workstation: an answer's signed release statements
// verified and every entry held against its release's signed entry before the run's
// first action, and the SHA-256 each downloaded copy must have before it is placed.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "platform/Exception.h"

namespace tresk {

class TUpdateDefinities;
class TFileItem;

class ETrustError : public Exception {
public:
    explicit ETrustError(const std::string& message) : Exception(message, "ETrustError") {}
};

// The pinned folders: the program folder, then /etc/tresk/.
TKeyRing PinnedKeys();
// Now as YYYYMMDDHHNNSS in UTC, what a statement's expiry is compared with.
std::string UtcStampNow();

class TReleaseCheck {
public:
    explicit TReleaseCheck(TKeyRing ring) : ring_(std::move(ring)) {}
    bool Enabled() const { return !ring_.Empty(); }

    // Raises ETrustError naming the release or file that fails: a release without a
    // statement signed by a trusted key, an expired one (nowUtc: YYYYMMDDHHNNSS), an entry
    // no signed statement holds as it stands (folder, name, size, flags).
    void CheckAnswer(TUpdateDefinities& set, const std::string& nowUtc);
    // Raises ETrustError when the copy's SHA-256 is not the signed one; entries without a
    // signed content (a deletion) pass. received: the digest taken while the copy arrived
    // (the download folder is private), or empty to read the copy.
    void CheckDownload(const TFileItem& entry, const std::string& copyPath,
                       const std::string& received = {}) const;

private:
    // A verified statement with its entries found by place, so that an answer of many
    // entries costs in proportion to its size.
    struct TSignedRelease {
        explicit TSignedRelease(TReleaseStatement s);
        TSignedRelease(const TSignedRelease&) = delete;
        TSignedRelease& operator=(const TSignedRelease&) = delete;

        TReleaseStatement statement;
        std::unordered_multimap<std::string, const TSignedChange*> changes;  // "area/path"
        std::unordered_set<std::string> deletions;                           // "area/path"
        std::unordered_multimap<std::string, const TSignedScript*> scripts;  // by name
    };
    void CheckEntry(const TFileItem& entry, int32_t answerIndex);

    TKeyRing ring_;
    std::map<int32_t, TSignedRelease> releases_;
    std::map<const TFileItem*, std::string> expected_;  // entry → signed SHA-256
};

}  // namespace tresk
