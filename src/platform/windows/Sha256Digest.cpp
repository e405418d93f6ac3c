#include "platform/Sha256Digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "platform/Exception.h"

namespace tresk::platform {

namespace {

// The provider is made once and shared: opening one loads the algorithm's tables, and a
// provider handle may be used by several threads at a time.
BCRYPT_ALG_HANDLE Sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
        return handle;
    }();
    return provider;
}

}  // namespace

struct Sha256Digest::State {
    struct Destroy {
        void operator()(void* hash) const { BCryptDestroyHash(hash); }
    };
    std::unique_ptr<void, Destroy> hash;
};

Sha256Digest::Sha256Digest() : state_(std::make_unique<State>()) {
    BCRYPT_ALG_HANDLE provider = Sha256Provider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Since Windows 7 CNG keeps the hash object itself when given no buffer for it.
    if (!provider || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0)))
        throw Exception("SHA-256 kan niet starten");
    state_->hash.reset(hash);
}

Sha256Digest::~Sha256Digest() = default;
Sha256Digest::Sha256Digest(Sha256Digest&&) noexcept = default;
Sha256Digest& Sha256Digest::operator=(Sha256Digest&&) noexcept = default;

void Sha256Digest::Update(const void* data, size_t size) {
    // CNG counts the input in a ULONG; larger buffers go in pieces.
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, 0x40000000));
        BCryptHashData(state_->hash.get(), bytes, piece, 0);
        bytes += piece;
        size -= piece;
    }
}

Sha256Digest::Bytes Sha256Digest::Finish() {
    Bytes digest{};
    BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}

}  // namespace tresk::platform
