/*
 * Builds and queries the set of publisher keys an updater trusts. LoadPinnedFolder reads a
 * folder's revocation list and pin file into a TKeyRing. Find then hides any revoked id, Verifies
 * checks a signed text against the key Find returns, and AcceptSuccessor adds a key that a trusted
 * key signed. The ring records at most one store id, and PinStore refuses a second, different one.
 * PinText/ReadPinText, ReadRevokedText and SuccessorText/ReadSuccession are the text forms of the
 * pin file, the revocation list and a succession.
 */
#include "core/trust/KeyRing.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Prefix of a succession body; the public key text follows it directly.
constexpr std::string_view kSuccessorTag = "tresk-successor ";

// Returns false only when StatLinkBrief finds nothing at the path, so the caller adds nothing. A
// name that is there but unreadable or too large raises instead.
bool ReadSmallFile(const std::string& path, std::string& text) {
    // A link that leads nowhere reads as a missing file; as a pin it is a broken one.
    platform::FileInfo info;
    if (!platform::StatLinkBrief(path, info)) return false;
    if (!platform::ReadWholeFile(path, text))
        throw EStatementError("\"" + path + "\" bestaat maar is niet te lezen");
    // The limit is 65536 bytes, checked after the whole file has been read.
    if (text.size() > 64 * 1024) throw EStatementError("\"" + path + "\" is te groot");
    return true;
}

}  // namespace

std::string SuccessorText(const TPublicKey& successor) {
    return std::string(kSuccessorTag) + PublicKeyText(successor);
}

// Parses only; the signature is split off but not verified, so the signer id is just what the
// signature line claims.
TSuccession ReadSuccession(std::string_view signedText) {
    const TSignedText signed_ = SplitSignedText(signedText);
    const std::string_view body = signed_.body;
    // A body shorter than the tag yields a shorter substring, so the comparison fails without
    // throwing.
    if (body.substr(0, kSuccessorTag.size()) != kSuccessorTag)
        throw EStatementError("Geen opvolger van een sleutel");
    return {ReadPublicKeyText(body.substr(kSuccessorTag.size())), signed_.keyId};
}

void TKeyRing::Pin(const TPublicKey& key) {
    // Keys are compared byte for byte, so pinning the same key twice keeps one entry. Pin order is
    // preserved.
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
}

void TKeyRing::Revoke(const std::string& keyId) {
    // Ids are appended unchecked and may repeat or name keys that are not pinned, so a revocation
    // can come before or after its key.
    revoked_.push_back(keyId);
}

bool TKeyRing::IsRevoked(const std::string& keyId) const {
    return std::find(revoked_.begin(), revoked_.end(), keyId) != revoked_.end();
}

const TPublicKey* TKeyRing::Find(const std::string& keyId) const {
    // Revocation is checked before the linear search, so a pinned key whose id is revoked is never
    // returned.
    if (IsRevoked(keyId)) return nullptr;
    for (const TPublicKey& key : keys_) {
        if (key.Id() == keyId) return &key;
    }
    return nullptr;
}

bool TKeyRing::Verifies(const TSignedText& signed_) const {
    const TPublicKey* key = Find(signed_.keyId);
    // Short-circuits when Find gives nullptr, so an unknown or revoked signer fails without any
    // signature check.
    return key && VerifySignature(signed_, *key);
}

bool TKeyRing::AcceptSuccessor(std::string_view signedText) {
    const TSignedText signed_ = SplitSignedText(signedText);
    // The signature is checked before the body is parsed. A body with a valid signature but
    // malformed key text still raises from ReadPublicKeyText.
    if (!Verifies(signed_)) return false;
    const std::string_view body = signed_.body;
    if (body.substr(0, kSuccessorTag.size()) != kSuccessorTag) return false;
    const TPublicKey successor = ReadPublicKeyText(body.substr(kSuccessorTag.size()));
    Pin(successor);
    return Find(successor.Id()) != nullptr;  // a revoked successor stays untrusted
}

void TKeyRing::PinStore(const std::string& storeId) {
    // The first call fixes the store, and repeating the same id is accepted. Once a store is set,
    // any other id raises, including an empty one.
    if (!store_.empty() && store_ != storeId) {
        throw EStatementError("De vastgelegde sleutels noemen twee opslagen: " + store_ + " en " +
                              storeId);
    }
    store_ = storeId;
}

std::string PinText(const TPublicKey& key, const std::string& storeId) {
    std::string text = PublicKeyText(key);
    // PublicKeyText ends in "\n", so the store line becomes the second line that ReadPinText looks
    // for.
    if (!storeId.empty()) text += std::string(kPinnedStoreTag) + storeId + "\n";
    return text;
}

bool IsPinFileName(std::string_view name) {
    // Both sides are upper-cased, so for example "Release.PUB" also counts as a pin file name.
    const std::string upper = platform::UpperCase(std::string(name));
    return upper == platform::UpperCase(kPinnedKeyFile) ||
           upper == platform::UpperCase(kRevokedKeysFile);
}

// Splits on "\n", drops everything from "#" on, trims each line and skips empty results. For
// example, "ab12 # old\n\ncd34" gives ["ab12", "cd34"]; a last line without "\n" is still read.
std::vector<std::string> ReadRevokedText(std::string_view text) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::string id = platform::Trim(line.substr(0, line.find('#')));
        if (!id.empty()) ids.push_back(std::move(id));
        // When no "\n" remains, end equals text.size(), so start moves past the end and the loop
        // stops.
        start = end + 1;
    }
    return ids;
}

TPin ReadPinText(std::string_view text) {
    // The first line, with its "\n", goes to ReadPublicKeyText, which also takes a CR LF end.
    // Everything after it is trimmed and must be empty or a store line.
    const size_t end = text.find('\n');
    TPin pin;
    pin.key =
        ReadPublicKeyText(text.substr(0, end == std::string_view::npos ? text.size() : end + 1));
    const std::string rest =
        platform::Trim(end == std::string_view::npos ? std::string_view() : text.substr(end + 1));
    if (rest.empty()) return pin;
    if (rest.compare(0, kPinnedStoreTag.size(), kPinnedStoreTag) == 0)
        pin.storeId = platform::Trim(std::string_view(rest).substr(kPinnedStoreTag.size()));
    // Text after the key that does not start with the store tag leaves storeId empty, which
    // IsStoreId rejects, so it raises.
    if (!IsStoreId(pin.storeId))
        throw EStatementError("Na de sleutel mag alleen \"store <id>\" staan");
    return pin;
}

// The file names are appended to folder as given, so folder must already end in a separator.
void LoadPinnedFolder(const std::string& folder, TKeyRing& ring) {
    std::string text;
    if (ReadSmallFile(folder + kRevokedKeysFile, text)) {
        for (const std::string& id : ReadRevokedText(text)) ring.Revoke(id);
    }
    if (ReadSmallFile(folder + kPinnedKeyFile, text)) {
        const TPin pin = ReadPinText(text);
        ring.Pin(pin.key);
        // A store is pinned only when the file names one; a different store already pinned raises
        // through PinStore.
        if (!pin.storeId.empty()) ring.PinStore(pin.storeId);
    }
}

}  // namespace tresk
