/*
 * Turns a Range header into one byte range of a file of the given size. Anything it cannot read as
 * exactly one range falls back to the whole file.
 */
#include "ByteRange.h"

#include <charconv>

namespace tresk::service {

namespace {

bool Number(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // An empty text, a sign or trailing characters all fail, so "5x" is not read as 5.
    return !text.empty() && error == std::errc() && at == end;
}

}  // namespace

TByteRange ParseByteRange(const std::optional<std::string>& header, uint64_t size) {
    TByteRange whole{TByteRange::Kind::Whole, 0, size};
    if (!header || header->rfind("bytes=", 0) != 0) return whole;
    const std::string spec = header->substr(6);
    const size_t dash = spec.find('-');
    if (dash == std::string::npos || spec.find(',') != std::string::npos) return whole;
    const std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
    uint64_t a = 0, b = 0;
    // A suffix range, as in "bytes=-500" on 1000 bytes, gives offset 500 and length 500. A suffix
    // larger than the file is clamped to the whole file.
    if (first.empty()) {  // the last b bytes
        if (!Number(last, b)) return whole;
        if (b == 0 || size == 0) return {TByteRange::Kind::Unsatisfiable, 0, 0};
        if (b > size) b = size;
        return {TByteRange::Kind::Part, size - b, b};
    }
    if (!Number(first, a)) return whole;
    // An open end, as in "bytes=100-" on 1000 bytes, runs to byte 999, giving length 900.
    if (last.empty()) {
        b = size == 0 ? 0 : size - 1;
    } else if (!Number(last, b) || b < a) {
        return whole;
    }
    // A start at or past the end cannot be served; on an empty file every range lands here.
    if (a >= size) return {TByteRange::Kind::Unsatisfiable, 0, 0};
    // For example, "bytes=100-5000" on 1000 bytes is clamped to 100-999.
    if (b >= size) b = size - 1;
    return {TByteRange::Kind::Part, a, b - a + 1};
}

}  // namespace tresk::service
