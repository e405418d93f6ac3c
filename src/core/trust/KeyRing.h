// The publisher keys an updater trusts: those pinned on the workstation, and a successor
// that a trusted key signed, but never a key the pinned folder revokes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/trust/Signature.h"

namespace tresk {

// What a key signs to name its successor: "tresk-successor <public key text>".
std::string SuccessorText(const TPublicKey& successor);

// What a signed successor text says, its signature unchecked: the key it names and the id
// of the key that signed it. Raises EStatementError for a text that is no succession.
struct TSuccession {
    TPublicKey successor;
    std::string signerId;
};
TSuccession ReadSuccession(std::string_view signedText);

class TKeyRing {
public:
    void Pin(const TPublicKey& key);
    void Revoke(const std::string& keyId);
    bool Empty() const { return keys_.empty(); }
    size_t Size() const { return keys_.size(); }
    bool IsRevoked(const std::string& keyId) const;
    // The trusted key with this id; nullptr for an unknown or revoked one.
    const TPublicKey* Find(const std::string& keyId) const;
    // Trusts the successor a signed successor text names when a trusted key signed it;
    // false (nothing added) otherwise.
    bool AcceptSuccessor(std::string_view signedText);
    // True when the text carries a valid signature by a trusted key.
    bool Verifies(const TSignedText& signed_) const;
    // The store whose releases alone the pinned keys vouch for; empty: any store of theirs.
    // Raises EStatementError when two pins name different stores.
    void PinStore(const std::string& storeId);
    const std::string& Store() const { return store_; }

private:
    std::vector<TPublicKey> keys_;
    std::string store_;
    std::vector<std::string> revoked_;
};

// The files a folder pins keys with: "release.pub" (one key, optionally followed by a line
// "store <id>" naming the only store whose releases it vouches for) and "revoked.txt" (key
// ids, one a line, "#" starts a comment). A folder without them adds nothing; a name that
// is there but cannot be read or parsed (a dangling link included) raises, since a broken
// pin must not switch the check off.
constexpr const char* kPinnedKeyFile = "release.pub";
constexpr const char* kRevokedKeysFile = "revoked.txt";
constexpr std::string_view kPinnedStoreTag = "store ";
// The text of a pin file: the key's line and, when storeId is not empty, the store's.
std::string PinText(const TPublicKey& key, const std::string& storeId);
struct TPin {
    TPublicKey key;
    std::string storeId;  // empty: none named
};
// The key ids of a revocation list: one a line, "#" starts a comment.
std::vector<std::string> ReadRevokedText(std::string_view text);
// Reads what PinText writes (a line end of CR LF included); raises EStatementError for
// anything else.
TPin ReadPinText(std::string_view text);
// True for the names of the pin files, without regard to case: what no update may write.
bool IsPinFileName(std::string_view name);
void LoadPinnedFolder(const std::string& folder, TKeyRing& ring);

}  // namespace tresk
