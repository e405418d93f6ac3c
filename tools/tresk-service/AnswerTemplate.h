// Definitions answers made once per window for every application prefix: the prefix only
// names the application, so an answer made with a marker in its place is any plain
// prefix's answer when sent as the text before the marker, the prefix and the text after.
#pragma once

#include <string>
#include <string_view>

namespace tresk::service {

// Letters, digits and "-_." only: what passes unchanged through every escaping and the
// code page an answer goes through. Other prefixes get an answer made for them alone.
constexpr std::string_view kPrefixMarker = "TRESK-PREFIX-7c41d2e9b0";
bool IsPlainPrefix(std::string_view prefix);

struct TAnswerTemplate {
    std::string text;
    // Where the marker stands; npos unless it stands there exactly once (a release's own
    // text could hold it too), and the template is then of no use.
    size_t markerAt = std::string::npos;

    std::string_view Before() const { return std::string_view(text).substr(0, markerAt); }
    std::string_view After() const {
        return std::string_view(text).substr(markerAt + kPrefixMarker.size());
    }
};

TAnswerTemplate MakeAnswerTemplate(std::string text);

}  // namespace tresk::service
