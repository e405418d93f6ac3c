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

std::optional<std::string> FillTemplate(std::string_view answerTemplate, std::string_view prefix) {
    const size_t at = answerTemplate.find(kPrefixMarker);
    if (at == std::string_view::npos ||
        answerTemplate.find(kPrefixMarker, at + kPrefixMarker.size()) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string answer;
    answer.reserve(answerTemplate.size() - kPrefixMarker.size() + prefix.size());
    answer.append(answerTemplate.substr(0, at))
        .append(prefix)
        .append(answerTemplate.substr(at + kPrefixMarker.size()));
    return answer;
}

}  // namespace tresk::service
