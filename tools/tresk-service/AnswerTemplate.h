// Definitions answers made once per window for every application prefix: the prefix only
// names the application, so an answer made with a marker in its place becomes any plain
// prefix's answer by putting the prefix where the marker stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tresk::service {

// Letters, digits and "-_." only: what passes unchanged through every escaping and the
// code page an answer goes through. Other prefixes get an answer made for them alone.
constexpr std::string_view kPrefixMarker = "TRESK-PREFIX-7c41d2e9b0";
bool IsPlainPrefix(std::string_view prefix);

// The answer with prefix in place of the marker; nullopt unless the marker stands in the
// template exactly once (a release's own text could hold it too).
std::optional<std::string> FillTemplate(std::string_view answerTemplate, std::string_view prefix);

}  // namespace tresk::service
