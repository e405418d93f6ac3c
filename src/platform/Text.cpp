/*
 * Converts between UTF-8, UTF-16 and Windows-1252, and reads text files and integers. Every UTF-8
 * input goes through NextCodePoint, which yields one code point per call and turns each malformed
 * byte into U+FFFD, and every UTF-8 output goes through AppendUtf8. For Windows-1252, kCp1252High
 * covers the bytes 0x80 to 0x9F and every other byte is taken as the code point of the same value.
 * The case, trimming and line functions work on ASCII bytes only and leave other bytes unchanged.
 */
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tresk::platform {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; 0 where the code page has none.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one code point; invalid sequences give U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Payload bits of the continuation byte k places on, or -1 when the text ends or that byte is
    // no continuation.
    auto cont = [&](size_t k) -> int {
        if (i + k >= text.size()) return -1;
        const auto b = static_cast<unsigned char>(text[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Lead bytes 0xC0 and 0xC1 would only start overlong forms of ASCII, so they are rejected.
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
        int c1 = cont(1);
        if (c1 >= 0) {
            i += 2;
            return ((b0 & 0x1F) << 6) | c1;
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        if (c2 >= 0) {
            char32_t cp = ((b0 & 0x0F) << 12) | (c1 << 6) | c2;
            // Rejects overlong three-byte forms and the UTF-16 surrogate range; E2 82 AC, for
            // example, gives 0x20AC.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                i += 3;
                return cp;
            }
        }
    } else if ((b0 & 0xF8) == 0xF0) {
        int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c3 >= 0) {
            char32_t cp = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
            // Rejects overlong four-byte forms and values past U+10FFFF, such as those from lead
            // bytes F5 to F7.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                i += 4;
                return cp;
            }
        }
    }
    // Only the lead byte is consumed, so the bytes after it are decoded again on their own.
    ++i;
    return 0xFFFD;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16UnitsToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The loop stops before an odd last byte, which is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        units += static_cast<char16_t>(lo | (hi << 8));
    }
    return Utf16ToUtf8(units);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        // Code points above the BMP become a surrogate pair, e.g. U+1F600 gives 0xF600 after the
        // subtraction and so D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one joins into one code point; any other surrogate
        // unit, paired wrongly or alone, becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToUtf16LEBytes(std::string_view text) {
    std::string out;
    for (char16_t unit : Utf8ToUtf16(text)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string Utf16LEBytesToUtf8(std::string_view bytes) {
    return Utf16UnitsToUtf8(bytes, false);
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        // ASCII and 0xA0 to 0xFF have the same value as byte and as code point.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // A code point found at index k of the table becomes byte 0x80 + k; zero entries are
        // skipped, so nothing maps to them and the character stays "?".
        for (size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == cp) mapped = static_cast<char>(0x80 + k);
        }
        out += mapped;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        // A byte in 0x80 to 0x9F without a table entry becomes the code point of its own value.
        if (b >= 0x80 && b <= 0x9F) cp = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string ThroughCp1252(std::string text) {
    // One pass that copies ASCII runs whole: the answers of the service are megabytes of
    // mostly ASCII. What both conversions make of a character: itself when the code page
    // has it, else "?".
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    size_t i =
        static_cast<size_t>(std::find_if_not(text.begin(), text.end(), ascii) - text.begin());
    // All-ASCII text, the common case, is returned without building a new string.
    if (i == text.size()) return text;
    std::string out;
    out.reserve(text.size());
    out.append(text, 0, i);
    while (i < text.size()) {
        if (ascii(text[i])) {
            const size_t run = static_cast<size_t>(
                std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), ascii) -
                text.begin());
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        const char32_t cp = NextCodePoint(text, i);
        // The same rule as the two conversions: 0xA0 to 0xFF or a table entry keeps the character,
        // and everything else, including U+FFFD from malformed bytes, becomes "?". cp is at least
        // 0x80 here, so the table's zero entries never match.
        const bool kept =
            (cp >= 0xA0 && cp <= 0xFF) ||
            std::find(kCp1252High.begin(), kCp1252High.end(), cp) != kCp1252High.end();
        if (kept) {
            AppendUtf8(out, cp);
        } else {
            out += '?';
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t before = i;
        // U+FFFD after a one-byte step is a malformed byte; a correctly encoded U+FFFD takes three
        // bytes and is valid.
        if (NextCodePoint(text, i) == 0xFFFD && i - before == 1 &&
            static_cast<unsigned char>(text[before]) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string DecodeTextFile(std::string_view bytes) {
    // A UTF-8 byte-order mark is dropped; the UTF-16 marks choose the byte order and are dropped
    // too.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16UnitsToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16UnitsToUtf8(bytes.substr(2), true);
    // Without a mark, a single malformed UTF-8 byte makes the whole file Windows-1252.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        // find_first_of gives npos at the end, which std::min turns into the text's size.
        const size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        lines.emplace_back(text.substr(i, end - i));
        // CR LF counts as one break and any other CR or LF as one, so "a", CR LF, LF, "b" gives a,
        // an empty line and b.
        i = end + ((text.substr(end, 2) == "\r\n") ? 2 : 1);
    }
    return lines;
}

}  // namespace tresk::platform

namespace tresk::platform {

bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // Only leading spaces are skipped; the sign comes before any hex prefix, as in -$1F.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    // A sign or prefix with no digits after it, and the empty text, fail.
    if (i >= text.size()) return false;
    int64_t result = 0;
    // Any character other than a digit of the base fails, trailing spaces included.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        result = result * base + digit;
        // Hexadecimal texts may name the full 32-bit pattern, as FFFFFFFF does.
        if (result > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
    }
    // Hex is taken as a 32-bit pattern and then negated: $FFFFFFFF gives -1 and -$10 gives -16.
    if (base == 16) {
        auto bits = static_cast<uint32_t>(result);
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // The decimal limit of 0x80000000 lets -2147483648 through; 2147483648 without a sign fails
    // here.
    if (negative) result = -result;
    if (result > INT32_MAX || result < INT32_MIN) return false;
    value = static_cast<int32_t>(result);
    return true;
}

// Any text that TryStrToInt rejects gives fallback.
int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

}  // namespace tresk::platform
