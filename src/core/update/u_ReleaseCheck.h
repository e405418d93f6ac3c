// With publisher keys pinned on the workstation: what the run does is what the signed
// release statements say, checked before the run's first action; the answer only carries
// them. Also the SHA-256 each downloaded copy must have before it is placed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "core/update/ExpectedContent.h"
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
    explicit TReleaseCheck(TKeyRing ring, int32_t maxIndexJump = kDefaultMaxIndexJump)
        : ring_(std::move(ring)), maxIndexJump_(maxIndexJump) {}
    bool Enabled() const { return !ring_.Empty(); }

    // Raises ETrustError naming the release or entry that fails. The answer's newest
    // release and every release back to the lowest installed index (each statement names
    // the one before it) must be signed by a trusted key, of the pinned store, with no
    // index jump above the bound; the newest one unexpired (nowUtc: YYYYMMDDHHNNSS). From
    // them follows the run: per installed path the newest release's change or deletion,
    // then every patch script, in that order. The answer's entries must be exactly that
    // list, one for one and in its order, and the answer may define no built-in folder
    // variable.
    void CheckAnswer(TUpdateDefinities& set, int32_t installedLowest, const std::string& nowUtc);
    // After the variables are expanded: every entry's folder must be its signed place below
    // the program folder or the data folder (both without trailing delimiter).
    void CheckDestinations(TUpdateDefinities& set, const std::string& programRoot,
                           const std::string& dataRoot) const;
    // Raises ETrustError when the copy's SHA-256 is not the signed one; entries without a
    // signed content (a deletion) pass. received: the digest taken while the copy arrived
    // (the download folder is private), or empty to read the copy.
    void CheckDownload(const TFileItem& entry, const std::string& copyPath,
                       const std::string& received = {}) const;

    // What the publisher signed for one entry of the checked answer.
    struct TSignedEntry {
        int32_t index = 0;
        enum class Kind { Change, Deletion, Script } kind = Kind::Change;
        std::string area;    // "program" or "data"; empty for a script
        std::string folder;  // "/"-separated inside the area, empty at its top
        std::string name;
        TExpectedContent content;  // no SHA-256 for a deletion
        uint16_t flags = 0;
    };
    // nullptr for an entry that is not part of the checked answer.
    const TSignedEntry* SignedEntryOf(const TFileItem& entry) const;
    // What the entry's download must be; nullptr for one without a signed content. Valid
    // until the next CheckAnswer.
    const TExpectedContent* ExpectedContentOf(const TFileItem& entry) const;

private:
    void VerifyStatements(TUpdateDefinities& set, const std::string& nowUtc, int32_t newest);
    std::vector<int32_t> Chain(int32_t newest, int32_t installedLowest) const;
    std::vector<TSignedEntry> SignedRun(const std::vector<int32_t>& chain) const;

    TKeyRing ring_;
    int32_t maxIndexJump_;
    std::map<int32_t, TReleaseStatement> releases_;
    std::map<const TFileItem*, TSignedEntry> signed_;
};

}  // namespace tresk
