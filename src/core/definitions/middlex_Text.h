// Allocation-free tests of the definitions dialect over views of the document: blank
// texts, and names that the text form can write back unchanged.
#pragma once

#include <string_view>

#include "platform/Text.h"

namespace tresk::middlex {

constexpr bool IsBlank(std::string_view text) {
    return platform::TrimView(text).empty();
}

// A name or attribute value that reads back unchanged from the text form wherever it
// stands: without white space, quotes or "/" (whether a "/" harms depends on the element).
constexpr bool IsRoundTripSafeName(std::string_view text) {
    for (char c : text) {
        if (platform::IsTrimmable(c) || c == '/' || c == '"') return false;
    }
    return true;
}

// A name or attribute value whose white space or quotes would not read back.
constexpr bool HasUnreadableCharacters(std::string_view text) {
    for (char c : text) {
        if (platform::IsTrimmable(c) || c == '"') return true;
    }
    return false;
}

}  // namespace tresk::middlex
