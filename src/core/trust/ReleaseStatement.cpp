/*
 * Writes and reads the canonical text of a release statement. WriteStatement checks every field
 * and emits one line per field or entry, with stricter path rules for version 2. ReadStatement
 * parses line by line through Reader, checks each value as it goes, and finally requires that
 * writing the result back gives byte for byte the same text. Because of that round trip, the
 * accepted form is exactly what WriteStatement produces, including the rules that only it
 * enforces.
 */
#include "core/trust/ReleaseStatement.h"

#include <charconv>

#include "core/common/Format.h"

namespace tresk {

namespace {

constexpr std::string_view kHeaderV1 = "tresk-release 1";
constexpr std::string_view kHeaderV2 = "tresk-release 2";

// Only these three area names are accepted, in lower case.
bool IsArea(std::string_view area) {
    return area == "program" || area == "data" || area == "database";
}

// Only lower case is allowed, so a hash has one spelling and the round trip in ReadStatement stays
// exact.
bool IsSha256(std::string_view hex) {
    if (hex.size() != 64) return false;
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Checks digit count only (8 or 14 digits), not whether it is a real calendar date or time.
bool IsStamp(std::string_view text) {
    if (text.size() != 8 && text.size() != 14) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A path or name: no control character (a line break would end the entry), no empty
// or "."/".." part, no leading "/".
bool IsPath(std::string_view path) {
    // Besides the leading slash, a trailing slash, a backslash and DEL are refused as well.
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (const unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    }
    size_t start = 0;
    // Using <= makes the final part get examined too, so "a/" or "a//b" yields an empty part and
    // fails, as does "a/../b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// A dollar sign would let a definitions variable of the same name rewrite the path on
// its way to the disk, after the check.
bool IsSignedPath(std::string_view path) {
    // Only WriteStatement applies this check, but ReadStatement's round trip through
    // WriteStatement makes a "$" in a version 2 statement fail on reading too.
    return IsPath(path) && path.find('$') == std::string_view::npos;
}

// Every refusal prefixes the same statement-error text to what.
[[noreturn]] void Refuse(const std::string& what) {
    throw EStatementError("Ongeldige release-verklaring: " + what);
}

void Check(bool ok, const std::string& what) {
    if (!ok) Refuse(what);
}

// Splits off the next space-separated field; the last field of a line keeps its spaces.
std::string_view NextField(std::string_view& rest) {
    // For example, "program 12 ab" returns "program" and leaves "12 ab". With no space left, the
    // whole rest is the field and rest becomes empty.
    const size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return field;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    // Leading zeros such as "007" are refused, while "0" alone is accepted. from_chars must
    // consume the whole text and reports overflow of T as an error. A minus sign parses, but a
    // negative value fails the final test.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Walks the text one "\n"-terminated line at a time and counts lines for error messages and the
// line limit.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    int LineNumber() const { return line_; }

    std::string_view NextLine() {
        const size_t end = text_.find('\n', at_);
        // Every line must end in "\n", the last one included. line_ is not yet incremented here,
        // hence the +1 in the message.
        if (end == std::string_view::npos) Refuse(Format("regel %d heeft geen einde", line_ + 1));
        const std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (++line_ > static_cast<int>(kMaxStatementLines)) Refuse("te veel regels");
        return line;
    }

    // "key value" with the key expected.
    std::string_view Field(std::string_view key) {
        // A line holding just the key with no space gives an empty value, which the caller's own
        // check then rejects.
        std::string_view rest = NextLine();
        const std::string_view found = NextField(rest);
        Check(found == key, Format("regel %d moet \"%s\" zijn", line_, std::string(key)));
        return rest;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    int line_ = 0;
};

}  // namespace

// The length is checked first, so empty ids and ids over 64 characters fail before any character
// is looked at.
bool IsStoreId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

std::string WriteStatement(const TReleaseStatement& statement) {
    const bool v2 = statement.version == 2;
    Check(v2 || statement.version == 1, "versie");
    Check(statement.index > 0, "index");
    Check(!v2 || IsStoreId(statement.store), "opslag");
    // For version 2, previous must lie in [0, index), so index 1 allows only previous 0.
    Check(!v2 || (statement.previous >= 0 && statement.previous < statement.index), "vorige");
    Check(IsStamp(statement.activation), "activatiedatum");
    Check(IsStamp(statement.published), "publicatietijd");
    Check(statement.expires.empty() || IsStamp(statement.expires), "vervaldatum");
    // Version 2 paths are held to the stricter rule without "$"; version 1 accepts any valid path.
    const auto PathFits = [v2](std::string_view path) {
        return v2 ? IsSignedPath(path) : IsPath(path);
    };
    std::string text;
    // Each field is preceded by "\n", and the single "\n" appended after expires ends that last
    // header line.
    text += v2 ? kHeaderV2 : kHeaderV1;
    if (v2) text += "\nstore " + statement.store;
    text += "\nindex " + std::to_string(statement.index);
    if (v2) text += "\nprevious " + std::to_string(statement.previous);
    text += "\nactivation " + statement.activation;
    text += "\npublished " + statement.published;
    // An empty expires is written as "-", the form ReadStatement turns back into empty.
    text += "\nexpires " + (statement.expires.empty() ? std::string("-") : statement.expires);
    text += "\n";
    for (const TSignedChange& c : statement.changes) {
        Check(IsArea(c.area) && PathFits(c.path) && IsSha256(c.sha256) && c.size >= 0,
              "wijziging " + c.path);
        // The path goes last so that spaces in it survive NextField on reading.
        text += Format("change %s %d %s %d %s\n", c.area, c.size, c.sha256,
                       static_cast<int>(c.flags), c.path);
    }
    for (const TSignedDeletion& d : statement.deletions) {
        Check(IsArea(d.area) && PathFits(d.path), "verwijdering " + d.path);
        text += "delete " + d.area + " " + d.path + "\n";
    }
    for (const TSignedScript& s : statement.scripts) {
        // A script is a bare name: a "/" is refused even though IsPath would allow it.
        Check(PathFits(s.name) && s.name.find('/') == std::string::npos && IsSha256(s.sha256) &&
                  s.size >= 0,
              "script " + s.name);
        text += Format("script %d %s %s\n", s.size, s.sha256, s.name);
    }
    return text;
}

TReleaseStatement ReadStatement(std::string_view text) {
    // The size is checked before any parsing; the limit is 32 MiB (33554432 bytes).
    Check(text.size() <= kMaxStatementBytes, "te groot");
    Reader reader(text);
    TReleaseStatement statement;
    const std::string_view header = reader.NextLine();
    Check(header == kHeaderV1 || header == kHeaderV2, "onbekende soort");
    // Only the two exact header lines are accepted, so version is 1 or 2.
    statement.version = header == kHeaderV2 ? 2 : 1;
    if (statement.version == 2) {
        statement.store = reader.Field("store");
        Check(IsStoreId(statement.store), "opslag");
    }
    Check(ParseNumber(reader.Field("index"), statement.index) && statement.index > 0, "index");
    if (statement.version == 2) {
        // ParseNumber already rules out negative values, so this completes the range [0, index).
        Check(ParseNumber(reader.Field("previous"), statement.previous) &&
                  statement.previous < statement.index,
              "vorige");
    }
    statement.activation = reader.Field("activation");
    Check(IsStamp(statement.activation), "activatiedatum");
    statement.published = reader.Field("published");
    Check(IsStamp(statement.published), "publicatietijd");
    statement.expires = reader.Field("expires");
    // An empty value after "expires " also ends up empty here, but writing it back gives "-", so
    // the round trip refuses it.
    if (statement.expires == "-") statement.expires.clear();
    Check(statement.expires.empty() || IsStamp(statement.expires), "vervaldatum");

    // Entries are parsed in any order here, but the round trip accepts only changes, then
    // deletions, then scripts, since WriteStatement writes them in that order.
    while (!reader.AtEnd()) {
        std::string_view rest = reader.NextLine();
        const std::string_view kind = NextField(rest);
        // LineNumber is read after NextLine, so it is the number of the entry's own line.
        const std::string where = Format("regel %d", reader.LineNumber());
        if (kind == "change") {
            TSignedChange c;
            c.area = NextField(rest);
            Check(ParseNumber(NextField(rest), c.size), where);
            c.sha256 = NextField(rest);
            int flags = 0;
            // 0xFFFF is the largest value uint16_t can hold, so the cast on the next line loses
            // nothing.
            Check(ParseNumber(NextField(rest), flags) && flags <= 0xFFFF, where);
            c.flags = static_cast<uint16_t>(flags);
            // The path is everything after the flags field, spaces included.
            c.path = rest;
            Check(IsArea(c.area) && IsSha256(c.sha256) && IsPath(c.path), where);
            statement.changes.push_back(std::move(c));
        } else if (kind == "delete") {
            TSignedDeletion d;
            d.area = NextField(rest);
            d.path = rest;
            Check(IsArea(d.area) && IsPath(d.path), where);
            statement.deletions.push_back(std::move(d));
        } else if (kind == "script") {
            TSignedScript s;
            Check(ParseNumber(NextField(rest), s.size), where);
            s.sha256 = NextField(rest);
            s.name = rest;
            Check(IsSha256(s.sha256) && IsPath(s.name) && s.name.find('/') == std::string::npos,
                  where);
            statement.scripts.push_back(std::move(s));
        } else {
            Refuse(where + ": onbekende regel");
        }
    }
    // Only the canonical form is accepted: one text, one meaning.
    Check(WriteStatement(statement) == text, "niet in de vaste vorm");
    // Returned only after the round trip has matched, so the caller gets values that write back to
    // the same text.
    return statement;
}

}  // namespace tresk
