// SHA-256 through CNG: the standard's test vectors, whole and fed in uneven pieces.
#include "platform/Sha256Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace tresk::platform {
namespace {

// Each byte becomes two lowercase hex digits, high half first. For example, 0xBA gives "ba": byte
// >> 4 is 11, giving 'b', and byte & 15 is 10, giving 'a'.
std::string Hex(const Sha256Digest::Bytes& digest) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

// The input is a std::string, so the empty input and the million-byte one carry exact sizes. The
// digest is the expected text in the form that Hex produces.
struct Vector {
    std::string input;
    const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256DigestTest, KnownVectorsWhole) {
    for (const Vector& v : kVectors) {
        Sha256Digest digest;
        digest.Update(v.input.data(), v.input.size());
        EXPECT_EQ(Hex(digest.Finish()), v.digest) << v.input.size() << " bytes";
    }
}

TEST(Sha256DigestTest, KnownVectorsInUnevenPieces) {
    for (const Vector& v : kVectors) {
        Sha256Digest digest;
        // The loop traces pieces of 0, 3, 24, 171, 200, 403 and so on. For "abc", the first Update
        // is empty and the second takes all 3 bytes. For the empty input, the loop never runs and
        // Finish follows no Update.
        size_t offset = 0;
        // Piece sizes that cross the 64-byte block edges at every phase, empty ones too.
        for (size_t piece = 0; offset < v.input.size(); piece = (piece * 7 + 3) % 1000) {
            // The last piece is cut to what remains, so offset ends exactly at the input's size.
            const size_t size = std::min(piece, v.input.size() - offset);
            digest.Update(v.input.data() + offset, size);
            offset += size;
        }
        EXPECT_EQ(Hex(digest.Finish()), v.digest) << v.input.size() << " bytes";
    }
}

TEST(Sha256DigestTest, MovedDigestKeepsItsState) {
    Sha256Digest first;
    first.Update("ab", 2);
    // The moved-to digest must carry the unfinished "ab", so adding "c" gives the digest of "abc".
    Sha256Digest second = std::move(first);
    second.Update("c", 1);
    EXPECT_EQ(Hex(second.Finish()), kVectors[1].digest);
}

}  // namespace
}  // namespace tresk::platform
