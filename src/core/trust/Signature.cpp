/*
 * Implements Ed25519 key handling and signed texts on libsodium, and SHA-256 on OpenSSL's EVP
 * digest. Keys and signatures travel as tagged lowercase hex lines. SignText appends a signature
 * line naming the key id; SplitSignedText takes that last line apart, and VerifySignature checks
 * it against a key. Every libsodium path that needs initialisation calls EnsureSodium first.
 */
#include "core/trust/Signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"

namespace tresk {

namespace {

// Line prefixes for public-key, secret-key and signature lines.
constexpr std::string_view kPublicTag = "tresk-ed25519 ";
constexpr std::string_view kSecretTag = "tresk-ed25519-secret ";
constexpr std::string_view kSignatureTag = "signature ";

void EnsureSodium() {
    static std::once_flag once;
    // If sodium_init fails, the exception leaves the once_flag unset, so a later call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0) throw EStatementError("libsodium kan niet starten");
    });
}

std::string Hex(const uint8_t* data, size_t size) {
    // sodium_bin2hex writes a terminating NUL, hence the extra byte that the resize then drops.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.resize(size * 2);
    return hex;
}

template <size_t N>
bool FromHex(std::string_view hex, std::array<uint8_t, N>& out) {
    // The lowercase check comes before sodium_hex2bin, so upper-case digits are refused and each
    // value has one spelling.
    if (hex.size() != 2 * N) return false;
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    size_t length = 0;
    return sodium_hex2bin(out.data(), N, hex.data(), hex.size(), nullptr, &length, nullptr) == 0 &&
           length == N;
}

// "<tag><hex>\n" with nothing else; a trailing "\r" of an edited file is let be.
std::string_view TaggedHex(std::string_view text, std::string_view tag) {
    // At most one "\n" and then one "\r" are removed, so "…\r\n" is accepted. A missing tag
    // returns empty, which FromHex then rejects by its length.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.substr(0, tag.size()) != tag) return {};
    return text.substr(tag.size());
}

}  // namespace

std::string TPublicKey::Id() const {
    uint8_t digest[crypto_hash_sha256_BYTES];
    EnsureSodium();
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    // Only the first 8 bytes of the SHA-256 are used, giving the 16 hex digits a signature line
    // carries.
    return Hex(digest, 8);
}

TPublicKey TSecretKey::Public() const {
    TPublicKey key;
    // The public key is derived from the libsodium secret key itself, so a secret key is all that
    // needs storing.
    crypto_sign_ed25519_sk_to_pk(key.bytes.data(), bytes.data());
    return key;
}

TSecretKey GenerateSecretKey() {
    EnsureSodium();
    TSecretKey secret;
    TPublicKey unused;
    // The public half is discarded because Public() derives it again from the secret key.
    crypto_sign_keypair(unused.bytes.data(), secret.bytes.data());
    return secret;
}

std::string PublicKeyText(const TPublicKey& key) {
    return std::string(kPublicTag) + Hex(key.bytes.data(), key.bytes.size()) + "\n";
}

TPublicKey ReadPublicKeyText(std::string_view text) {
    TPublicKey key;
    if (!FromHex(TaggedHex(text, kPublicTag), key.bytes)) {
        throw EStatementError("Geen publieke sleutel (\"tresk-ed25519 …\")");
    }
    return key;
}

std::string SecretKeyText(const TSecretKey& key) {
    return std::string(kSecretTag) + Hex(key.bytes.data(), key.bytes.size()) + "\n";
}

TSecretKey ReadSecretKeyText(std::string_view text) {
    TSecretKey key;
    if (!FromHex(TaggedHex(text, kSecretTag), key.bytes)) {
        throw EStatementError("Geen geheime sleutel (\"tresk-ed25519-secret …\")");
    }
    return key;
}

std::string SignText(const std::string& text, const TSecretKey& key) {
    EnsureSodium();
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key.bytes.data());
    // The signature line is appended right after text. If text does not end in "\n", the signature
    // joins its last line, and SplitSignedText then finds no signature line.
    return text + std::string(kSignatureTag) + key.Public().Id() + " " +
           Hex(signature.data(), signature.size()) + "\n";
}

TSignedText SplitSignedText(std::string_view text) {
    if (text.empty() || text.back() != '\n') throw EStatementError("Geen ondertekende tekst");
    // Searching from size()-2 skips the final "\n". If there is no earlier "\n", the whole text is
    // the signature line and the body is empty.
    const size_t lineStart = text.rfind('\n', text.size() - 2);
    const size_t start = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view line = text.substr(start, text.size() - 1 - start);
    TSignedText result;
    if (line.substr(0, kSignatureTag.size()) != kSignatureTag) {
        throw EStatementError("Geen handtekening onder de tekst");
    }
    line.remove_prefix(kSignatureTag.size());
    const size_t space = line.find(' ');
    result.keyId = line.substr(0, space);
    // Only the key id's length is checked here; VerifySignature compares it with the key's real
    // id.
    if (space == std::string_view::npos || result.keyId.size() != 16 ||
        !FromHex(line.substr(space + 1), result.signature)) {
        throw EStatementError("Ongeldige handtekeningregel");
    }
    // The body keeps its own final "\n", so it is exactly the bytes SignText signed.
    result.body = text.substr(0, start);
    return result;
}

bool VerifySignature(const TSignedText& signed_, const TPublicKey& key) {
    EnsureSodium();
    // A mismatched key id fails before any cryptographic check.
    return signed_.keyId == key.Id() &&
           crypto_sign_verify_detached(signed_.signature.data(),
                                       reinterpret_cast<const unsigned char*>(signed_.body.data()),
                                       signed_.body.size(), key.bytes.data()) == 0;
}

TSha256::TSha256() : context_(EVP_MD_CTX_new()) {
    // If allocation or initialisation fails, the context (possibly null) is freed and bad_alloc is
    // thrown.
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        throw std::bad_alloc();
    }
}

TSha256::~TSha256() {
    EVP_MD_CTX_free(context_);
}

// The moved-from object holds null afterwards.
TSha256::TSha256(TSha256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

TSha256& TSha256::operator=(TSha256&& other) noexcept {
    // The swap hands the old context to other, whose destructor frees it.
    std::swap(context_, other.context_);
    return *this;
}

void TSha256::Update(const void* data, size_t size) {
    EVP_DigestUpdate(context_, data, size);
}

std::string TSha256::HexDigest() {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256 the length is 32, so Hex returns 64 digits.
    EVP_DigestFinal_ex(context_, digest, &length);
    return Hex(digest, length);
}

std::string Sha256Hex(std::string_view bytes) {
    TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

std::string Sha256OfFile(const std::string& path) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw EInOutError("Kan \"" + path + "\" niet lezen");
    TSha256 hash;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError("Kan \"" + path + "\" niet lezen");
        if (n == 0) break;
        hash.Update(buffer.data(), static_cast<size_t>(n));
    }
    return hash.HexDigest();
}

}  // namespace tresk
