#include "core/definitions/middlex_Attributes.h"

#include "platform/Text.h"

namespace tresk {

void ParseAttributes(std::string_view text,
                     const std::function<void(std::string_view, std::string_view)>& add) {
    // The trimmed text is read as if one space followed it, so the last piece ends there.
    std::string_view rest = platform::TrimView(text);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = piece.substr(0, equals);
        std::string_view value = piece.substr(equals + 1);
        if (!value.empty() && value.front() == '"') value.remove_prefix(1);
        if (!value.empty() && value.back() == '"') value.remove_suffix(1);
        if (!name.empty()) add(name, value);
    }
}

}  // namespace tresk
