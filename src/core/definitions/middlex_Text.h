// Allocation-free text helpers of the definitions dialect: ASCII case folding, the trim
// of white space and control characters, and blank tests over views of the document.
#pragma once

#include <string_view>

namespace tresk::middlex {

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

constexpr bool SameTextView(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

constexpr bool IsTrimmable(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

constexpr bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (!IsTrimmable(c)) return false;
    }
    return true;
}

// A name or attribute value that reads back unchanged from the text form.
constexpr bool IsRoundTripSafeName(std::string_view text) {
    for (char c : text) {
        if (IsTrimmable(c) || c == '/' || c == '"') return false;
    }
    return true;
}

constexpr std::string_view TrimView(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsTrimmable(text[begin])) ++begin;
    while (end > begin && IsTrimmable(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace tresk::middlex
