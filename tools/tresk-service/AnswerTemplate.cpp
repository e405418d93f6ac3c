#include "AnswerTemplate.h"

namespace tresk::service {

bool IsPlainPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > 64) return false;
    for (char c : prefix) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

TAnswerTemplate MakeAnswerTemplate(std::string text) {
    TAnswerTemplate made{std::move(text)};
    const size_t at = made.text.find(kPrefixMarker);
    if (at != std::string::npos &&
        made.text.find(kPrefixMarker, at + kPrefixMarker.size()) == std::string::npos) {
        made.markerAt = at;
    }
    return made;
}

}  // namespace tresk::service
