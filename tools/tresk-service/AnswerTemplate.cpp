/*
 * Checks which application prefixes may share a prebuilt answer, and finds where the single prefix
 * marker stands in an answer's text.
 */
#include "AnswerTemplate.h"

#include <algorithm>

#include "platform/Text.h"

namespace tresk::service {

// Accepts 1 to 64 characters, each of them a plain name character.
bool IsPlainPrefix(std::string_view prefix) {
    return !prefix.empty() && prefix.size() <= 64 &&
           std::all_of(prefix.begin(), prefix.end(), platform::IsPlainNameCharacter);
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
