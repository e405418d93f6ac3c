// A publisher's Ed25519 keys, the signature line under a release statement, and SHA-256:
// what lets an updater tell the publisher's releases from anybody else's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

#include "core/trust/ReleaseStatement.h"

struct evp_md_ctx_st;

namespace tresk {

struct TPublicKey {
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> bytes{};
    // 16 hex digits of the key's SHA-256: how a signature line names its key.
    std::string Id() const;
    bool operator==(const TPublicKey&) const = default;
};

struct TSecretKey {
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> bytes{};
    TPublicKey Public() const;
};

TSecretKey GenerateSecretKey();

// One line each: "tresk-ed25519 <hex>" and "tresk-ed25519-secret <hex>". The readers raise
// EStatementError for anything else.
std::string PublicKeyText(const TPublicKey& key);
TPublicKey ReadPublicKeyText(std::string_view text);
std::string SecretKeyText(const TSecretKey& key);
TSecretKey ReadSecretKeyText(std::string_view text);

// The text followed by "signature <key id> <128 hex digits>\n".
std::string SignText(const std::string& text, const TSecretKey& key);

struct TSignedText {
    std::string body;  // everything before the signature line
    std::string keyId;
    std::array<uint8_t, crypto_sign_BYTES> signature{};
};
// Raises EStatementError when the last line is no signature line.
TSignedText SplitSignedText(std::string_view text);
bool VerifySignature(const TSignedText& signed_, const TPublicKey& key);

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(TSha256&& other) noexcept;
    TSha256& operator=(TSha256&& other) noexcept;
    void Update(const void* data, size_t size);
    // 64 lower-case hex digits; the state is spent afterwards.
    std::string HexDigest();

private:
    // OpenSSL's digest context: it hashes with the processor's SHA instructions, where a
    // portable implementation would take longer than receiving a large file.
    evp_md_ctx_st* context_;
};

std::string Sha256Hex(std::string_view bytes);
// Raises EInOutError when the file cannot be read whole.
std::string Sha256OfFile(const std::string& path);

}  // namespace tresk
