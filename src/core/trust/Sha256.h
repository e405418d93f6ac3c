// SHA-256 of what is installed: a release statement names each file by it, and a download
// is hashed while its bytes arrive, by the system's own SHA-256 (platform/Sha256Digest.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tresk {

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(TSha256&&) noexcept;
    TSha256& operator=(TSha256&&) noexcept;

    void Update(const void* data, size_t size);
    // 64 lower-case hex digits; the state is spent afterwards.
    std::string HexDigest();

private:
    struct TContext;
    std::unique_ptr<TContext> context_;
};

std::string Sha256Hex(std::string_view bytes);
// Raises EInOutError when the file cannot be read whole.
std::string Sha256OfFile(const std::string& path);

}  // namespace tresk
