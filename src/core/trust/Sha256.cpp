/*
 * Computes SHA-256 hex digests through platform::Sha256Digest, kept behind a TContext held in a
 * unique_ptr. TSha256 takes bytes in any number of Update calls and yields the digest once;
 * Sha256Hex hashes one buffer and Sha256OfFile streams a file.
 */
#include "core/trust/Sha256.h"

#include <vector>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/Sha256Digest.h"

namespace tresk {

// Defined here so the header does not need the platform digest type.
struct TSha256::TContext {
    platform::Sha256Digest digest;
};

TSha256::TSha256() : context_(std::make_unique<TContext>()) {}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* data, size_t size) {
    context_->digest.Update(data, size);
}

// Each byte becomes two digits, high nibble first, so a 32-byte digest gives 64 characters.
std::string TSha256::HexDigest() {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : context_->digest.Finish()) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes) {
    TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

// Reads in 256 KiB chunks, so memory use stays the same whatever the file size.
std::string Sha256OfFile(const std::string& path) {
    platform::FileDescriptor fd(platform::OpenFile(path, platform::kOpenRead));
    if (!fd.valid()) throw EInOutError("Kan \"" + path + "\" niet lezen");
    TSha256 hash;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const int64_t n = platform::ReadSome(fd.get(), buffer.data(), buffer.size());
        // A negative count is a read error and raises; zero means end of file.
        if (n < 0) throw EInOutError("Kan \"" + path + "\" niet lezen");
        if (n == 0) break;
        hash.Update(buffer.data(), static_cast<size_t>(n));
    }
    return hash.HexDigest();
}

}  // namespace tresk
