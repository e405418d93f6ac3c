// The one byte range of a Range header that the file store serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tresk::service {

struct TByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// A header that is not one well-formed byte range (several ranges, other units, bad
// syntax) asks for the whole file, as HTTP lets a server answer it.
TByteRange ParseByteRange(const std::optional<std::string>& header, uint64_t size);

}  // namespace tresk::service
