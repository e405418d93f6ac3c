/*
 * Builds the quoted form of an outside value: at most kQuotedValueLimit bytes are copied, each NUL
 * byte becomes a two-character escape, and a cut value gets its full length appended.
 */
#include "platform/QuotedValue.h"

namespace tresk::platform {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string QuotedValue(std::string_view value) {
    std::string_view shown = value;
    if (value.size() > kQuotedValueLimit) {
        // value[end] is the first byte left out; while it continues a character, the cut moves
        // back so that character is left out whole, e.g. a two-byte character at bytes 299 and 300
        // moves the cut to 299.
        size_t end = kQuotedValueLimit;
        while (end > 0 && IsContinuationByte(value[end])) --end;
        shown = value.substr(0, end);
    }
    std::string quoted;
    quoted.reserve(shown.size() + 40);
    for (char c : shown) {
        if (c == '\0') {
            quoted += "\\0";
        } else {
            quoted += c;
        }
    }
    if (shown.size() < value.size()) {
        quoted += "...(cut, " + std::to_string(value.size()) + " bytes in all)";
    }
    return quoted;
}

}  // namespace tresk::platform
