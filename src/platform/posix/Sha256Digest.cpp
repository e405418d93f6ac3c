/*
 * Computes SHA-256 through OpenSSL's EVP interface, with the context held inside State. A digest
 * is made by constructing the object, calling Update any number of times, then calling Finish.
 */
#include "platform/Sha256Digest.h"

#include <openssl/evp.h>

#include "platform/Exception.h"

namespace tresk::platform {

struct Sha256Digest::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // EVP_MD_CTX_new can return null; the constructor checks for that.
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

Sha256Digest::Sha256Digest() : state_(std::make_unique<State>()) {
    if (!state_->evp || EVP_DigestInit_ex(state_->evp.get(), EVP_sha256(), nullptr) != 1)
        throw Exception("SHA-256 kan niet starten");
}

Sha256Digest::~Sha256Digest() = default;
Sha256Digest::Sha256Digest(Sha256Digest&&) noexcept = default;
Sha256Digest& Sha256Digest::operator=(Sha256Digest&&) noexcept = default;

void Sha256Digest::Update(const void* data, size_t size) {
    EVP_DigestUpdate(state_->evp.get(), data, size);
}

Sha256Digest::Bytes Sha256Digest::Finish() {
    Bytes digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->evp.get(), digest.data(), &length);
    return digest;
}

}  // namespace tresk::platform
