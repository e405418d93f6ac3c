// What a downloaded file must be, known before its first byte arrives: with the publisher's
// key pinned, the size and SHA-256 the publisher signed for it. A download held to one may
// not grow past that size and is checked the moment its body is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tresk {

struct TExpectedContent {
    int64_t size = 0;    // bytes
    std::string sha256;  // 64 lower-case hex digits
};

class TFileItem;
// nullptr for an entry without a signed content.
using TExpectedLookup = std::function<const TExpectedContent*(const TFileItem& entry)>;

}  // namespace tresk
