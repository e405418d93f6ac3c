// An incremental SHA-256 digest from the system's own cryptography (OpenSSL on Linux, CNG
// on Windows), which uses the processor's SHA instructions where it has them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace tresk::platform {

class Sha256Digest {
public:
    using Bytes = std::array<unsigned char, 32>;

    // Raises Exception when the system cannot provide SHA-256.
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(Sha256Digest&&) noexcept;
    Sha256Digest& operator=(Sha256Digest&&) noexcept;

    void Update(const void* data, size_t size);
    // The digest of everything passed to Update; the state is spent afterwards.
    Bytes Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tresk::platform
