// The attribute reading of the dialect: space-separated name=value pieces, one pair of
// enclosing double quotes removed, no escapes, pieces without "=" ignored.
#pragma once

#include <functional>
#include <string_view>

namespace tresk {

// Calls add(name, value) for every attribute of the text, in order. The views point
// into the text.
void ParseAttributes(std::string_view text,
                     const std::function<void(std::string_view, std::string_view)>& add);

}  // namespace tresk
