/*
 * Writes and reads dates and times by a Windows date or time picture. WalkPicture splits the
 * picture into fields and literal text and hands each piece to a callback, and the other functions
 * are built on it. FourDigitYears rewrites a picture, FormatPicture writes a std::tm through one,
 * ParsePicture reads text back into a std::tm, and PictureSeparator picks out the first literal
 * character. Month and day words come from a LocaleNames whose days start on Monday, so
 * Sunday-first tm_wday values are shifted to that order.
 */
#include "platform/windows/LocalePicture.h"

#include <cstdio>
#include <functional>

#include "platform/Text.h"

namespace tresk::platform {

namespace {

// Any character not listed here, unquoted, is handed on as a literal of one character.
bool IsFieldLetter(char c) {
    return std::string_view("dMyHhmstg").find(c) != std::string_view::npos;
}

// Walks the picture: a field (its letter repeated count times) or literal text (quoted
// text without its quotes; '' inside quotes is one quote). Stops when visit says false.
void WalkPicture(
    std::string_view picture,
    const std::function<bool(char letter, size_t count, std::string_view literal)>& visit) {
    // Each branch advances i itself, past the field run, the quoted text or the single character.
    for (size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (IsFieldLetter(c)) {
            // A run of one letter is one field: "yyyy" gives 'y' with count 4, and "ddMM" gives
            // two fields.
            size_t count = 1;
            while (i + count < picture.size() && picture[i + count] == c) ++count;
            if (!visit(c, count, {})) return;
            i += count;
        } else if (c == '\'') {
            std::string literal;
            // A quote that is never closed takes the rest of the picture as literal; "'o''clock'"
            // yields the literal o'clock.
            for (++i; i < picture.size(); ++i) {
                if (picture[i] != '\'') {
                    literal += picture[i];
                } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                    literal += '\'';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            if (!visit(0, 0, literal)) return;
        } else {
            if (!visit(0, 0, picture.substr(i, 1))) return;
            ++i;
        }
    }
}

std::string Number(int value, size_t digits) {
    char text[16];
    // The width is a minimum and nothing is cut: Number(5, 2) is "05" and Number(2024, 2) is
    // "2024". Sixteen bytes hold any int.
    std::snprintf(text, sizeof text, "%0*d", static_cast<int>(digits), value);
    return text;
}

// The white space a time or date may hold between its fields, the no-break ones included.
size_t WhiteSpaceAt(std::string_view text, size_t pos) {
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) return 1;
    // Each multi-byte sequence is matched whole, and its length in bytes is returned so the caller
    // skips all of it.
    for (std::string_view space : {"\xC2\xA0", "\xE2\x80\xAF"}) {
        if (text.substr(pos, space.size()) == space) return space.size();
    }
    return 0;
}

bool ReadNumber(std::string_view text, size_t& pos, size_t maxDigits, int& value) {
    size_t digits = 0;
    value = 0;
    // Reads at most maxDigits digits. It returns false without moving pos when no digit is there,
    // and value is then 0.
    while (digits < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// The longest of the words that the text holds at pos (without regard to ASCII case);
// its index, or -1.
template <size_t N>
int ReadWord(std::string_view text, size_t& pos, const std::array<std::string, N>& words) {
    // Empty words never match. A word only replaces the current find when it is strictly longer,
    // so with "Mar" and "March" the text "March 5" matches "March", and of equal lengths the first
    // wins. When nothing matches, length stays 0 and pos does not move.
    int found = -1;
    size_t length = 0;
    for (size_t i = 0; i < N; ++i) {
        const std::string& word = words[i];
        if (word.empty() || word.size() <= length) continue;
        if (SameText(text.substr(pos, word.size()), word)) {
            found = static_cast<int>(i);
            length = word.size();
        }
    }
    pos += length;
    return found;
}

}  // namespace

// "d/M/yy" becomes "d'/'M'/'yyyy": the literals collected between two fields are quoted when the
// next field comes. A "yyy" stays three letters, as only counts below three are widened.
std::string FourDigitYears(std::string_view picture) {
    std::string out, literal;
    // Literal text is quoted again, so that a letter in it stays literal; in one run, as
    // two quoted runs side by side would read as a quote character.
    const auto flush = [&out, &literal] {
        if (literal.empty()) return;
        out += '\'';
        // A quote inside the literal is doubled so that WalkPicture reads it back as one quote.
        for (char c : literal) out += c == '\'' ? std::string("''") : std::string(1, c);
        out += '\'';
        literal.clear();
    };
    WalkPicture(picture, [&](char letter, size_t count, std::string_view text) {
        if (letter == 0) {
            literal += text;
        } else {
            flush();
            out.append(letter == 'y' && count < 3 ? 4 : count, letter);
        }
        return true;
    });
    flush();
    return out;
}

std::string FormatPicture(std::string_view picture, const std::tm& parts,
                          const LocaleNames& names) {
    std::string out;
    const int year = parts.tm_year + 1900;
    // Hours 0 and 12 both show as 12, and 13 shows as 1. Noon (tm_hour 12) takes the pm word.
    const int hour12 = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    const std::string& half = parts.tm_hour < 12 ? names.am : names.pm;
    // tm_wday counts from Sunday as 0. (0 + 6) % 7 maps Sunday to 6 and Monday to 0, which is the
    // LocaleNames order.
    const size_t weekday = static_cast<size_t>((parts.tm_wday + 6) % 7);
    const size_t month = static_cast<size_t>(parts.tm_mon) % 12;
    WalkPicture(picture, [&](char letter, size_t count, std::string_view literal) {
        switch (letter) {
            case 0:
                out += literal;
                break;
            case 'd':
                // "d" and "dd" give the day of the month, "ddd" the short weekday name, and four
                // or more letters the full name; "M" follows the same rule with months.
                out += count <= 2   ? Number(parts.tm_mday, count)
                       : count == 3 ? names.shortDays[weekday]
                                    : names.days[weekday];
                break;
            case 'M':
                out += count <= 2   ? Number(parts.tm_mon + 1, count)
                       : count == 3 ? names.shortMonths[month]
                                    : names.months[month];
                break;
            case 'y':
                // "y" writes 2005 as "5" and "yy" writes "05". Three or more letters give the
                // whole year at least that wide.
                out += count <= 2 ? Number(year % 100, count) : Number(year, count);
                break;
            case 'h':
                // The count is capped at two, so "hhh" writes the same as "hh".
                out += Number(hour12, std::min<size_t>(count, 2));
                break;
            case 'H':
                out += Number(parts.tm_hour, std::min<size_t>(count, 2));
                break;
            case 'm':
                out += Number(parts.tm_min, std::min<size_t>(count, 2));
                break;
            case 's':
                out += Number(parts.tm_sec, std::min<size_t>(count, 2));
                break;
            case 't':
                // A single "t" takes only the first byte of the word, e.g. "P" from "PM".
                out += count == 1 ? half.substr(0, 1) : half;
                break;
            default:
                break;  // the era: the Gregorian calendar does not write one
        }
        return true;
    });
    return out;
}

// Fields the picture does not hold keep their values in parts. The walk stops at the first piece
// that fails, because the callback returns ok. The half-day word is applied only after the walk,
// as it may follow the hour.
bool ParsePicture(std::string_view picture, std::string_view text, size_t& pos, std::tm& parts,
                  const LocaleNames& names) {
    bool ok = true;
    int half = -1;  // 0 before noon, 1 after, -1 not written
    WalkPicture(picture, [&](char letter, size_t count, std::string_view literal) {
        int value = 0;
        switch (letter) {
            case 0:
                for (const char c : literal) {
                    // One space in the picture takes any run of white space, also none. Every
                    // other literal character must match exactly.
                    if (c == ' ') {
                        while (size_t n = WhiteSpaceAt(text, pos)) pos += n;
                    } else if (pos < text.size() && text[pos] == c) {
                        ++pos;
                    } else {
                        ok = false;
                    }
                }
                break;
            case 'd':
                if (count <= 2) {
                    // A weekday name is only checked against the locale's words. Nothing is stored
                    // from it.
                    ok = ReadNumber(text, pos, 2, parts.tm_mday);
                } else {
                    ok = ReadWord(text, pos, count == 3 ? names.shortDays : names.days) >= 0;
                }
                break;
            case 'M':
                if (count <= 2) {
                    ok = ReadNumber(text, pos, 2, value);
                } else {
                    // A name not found gives -1 + 1 = 0, which fails the check below.
                    value = ReadWord(text, pos, count == 3 ? names.shortMonths : names.months) + 1;
                    ok = value > 0;
                }
                parts.tm_mon = value - 1;
                break;
            case 'y':
                // "yy" reads at most two digits: "29" gives 2029, "30" gives 1930, and "5" gives
                // 2005. Longer fields read up to max(count, 4) digits as the full year.
                ok = ReadNumber(text, pos, count <= 2 ? 2 : std::max<size_t>(count, 4), value);
                // Two digits as Windows reads them by default: 00-29 this century.
                if (count <= 2) value += value < 30 ? 2000 : 1900;
                parts.tm_year = value - 1900;
                break;
            case 'h':
            case 'H':
                // Both letters read the hour as written. A 12-hour value is moved to 24 hours
                // after the walk, once the half-day word is known.
                ok = ReadNumber(text, pos, 2, parts.tm_hour);
                break;
            case 'm':
                ok = ReadNumber(text, pos, 2, parts.tm_min);
                break;
            case 's':
                ok = ReadNumber(text, pos, 2, parts.tm_sec);
                break;
            case 't': {
                const std::array<std::string, 2> full{names.am, names.pm};
                const std::array<std::string, 2> first{names.am.substr(0, 1),
                                                       names.pm.substr(0, 1)};
                half = ReadWord(text, pos, count == 1 ? first : full);
                // A locale without half-day words writes nothing here.
                ok = half >= 0 || (names.am.empty() && names.pm.empty());
                break;
            }
            default:
                break;
        }
        return ok;
    });
    if (!ok) return false;
    // "3 PM" gives 15, "12 AM" gives 0, and "12 PM" stays 12. Without a "t" field half stays -1
    // and the hour is left as read.
    if (half == 1 && parts.tm_hour < 12) parts.tm_hour += 12;
    if (half == 0 && parts.tm_hour == 12) parts.tm_hour = 0;
    return true;
}

// The walk stops at the first non-empty literal: "d.M.yyyy" gives "." and "yyyy-MM-dd" gives "-".
// A quoted literal, as FourDigitYears writes it, yields its text without the quotes.
std::string PictureSeparator(std::string_view picture) {
    std::string separator = "/";
    WalkPicture(picture, [&separator](char letter, size_t, std::string_view literal) {
        if (letter != 0 || literal.empty()) return true;
        separator = std::string(literal.substr(0, 1));
        return false;
    });
    return separator;
}

}  // namespace tresk::platform
