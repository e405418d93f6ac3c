// Allocation-free tests of the definitions dialect over views of the document: blank
// texts, and names that the text form can write back unchanged.
#pragma once

#include <string_view>

#include "platform/Text.h"

namespace tresk::middlex {

constexpr bool IsBlank(std::string_view text) {
    return platform::TrimView(text).empty();
}

// A name or attribute value that reads back unchanged from the text form.
constexpr bool IsRoundTripSafeName(std::string_view text) {
    for (char c : text) {
        if (platform::IsTrimmable(c) || c == '/' || c == '"') return false;
    }
    return true;
}

}  // namespace tresk::middlex
