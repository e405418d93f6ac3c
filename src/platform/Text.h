// Text conversions at the edges of the program: UTF-16 where Windows counts code units
// or writes files, Windows-1252 where texts cross to the update service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tresk::platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Bytes of the UTF-16LE code units of a UTF-8 text, without a byte-order mark.
std::string Utf8ToUtf16LEBytes(std::string_view text);
// Decodes UTF-16LE bytes (an odd last byte is dropped) into UTF-8.
std::string Utf16LEBytesToUtf8(std::string_view bytes);

// A character that Windows-1252 lacks becomes "?".
std::string Utf8ToCp1252(std::string_view text);
std::string Cp1252ToUtf8(std::string_view text);
// Cp1252ToUtf8(Utf8ToCp1252(text)): a UTF-8 text as it arrives after passing through
// Windows-1252.
std::string ThroughCp1252(std::string text);

// Decodes a file's bytes by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE); without one
// the bytes are taken as UTF-8 when valid, else as Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// ASCII-only case mapping, as the system's own name comparisons use. The character and
// view forms allocate nothing, so the definitions reader can use them on every name.
constexpr char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
constexpr bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

// White space and control characters (everything up to " "), which Trim removes.
constexpr bool IsTrimmable(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
// The part of the text between leading and trailing trimmable characters.
constexpr std::string_view TrimView(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsTrimmable(text[begin])) ++begin;
    while (end > begin && IsTrimmable(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
std::string Trim(std::string_view text);

// Letters, digits, "-", "_" and ".": what a name may hold that passes unchanged through
// every escaping, code page and field separator of the service's texts.
constexpr bool IsPlainNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The lines of a text file's text: a line ends at CR LF, LF or a lone CR, and a line
// break after the last line does not start another one.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace tresk::platform

namespace tresk::platform {

// Integer text as the runtime's StrToInt reads it: optional sign, decimal digits, or hex
// after "$", "0x" or "x"; nothing else around it; must fit 32 bits.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

}  // namespace tresk::platform
