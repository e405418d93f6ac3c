/*
 * Splits connection strings into key pieces that keep offsets into the original text, so reading
 * (ParseConnectionString and its lookups) and rewriting (MaskPassword) share one scanner. ValueEnd
 * finds where a value stops, honouring quotes and braces with doubled closers. Unquote strips one
 * enclosing pair and collapses those doubles. OdbcValue goes the other way and braces values the
 * scan would otherwise split.
 */
#include "platform/odbc/ConnectionString.h"

#include "platform/Text.h"

namespace tresk::platform::odbc {

namespace {

// One "Key=Value" piece with the places of its value in the whole text, so that a
// value can be replaced without rewriting the rest.
struct Piece {
    std::string key;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
};

// The end of a value that starts at pos: a quoted or braced value runs to its closing
// character (doubled closers stand for themselves), any other to the next ";".
size_t ValueEnd(std::string_view text, size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // Leading spaces are skipped before looking for a quote or brace; an unclosed one runs to the
    // end of the text.
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '{')) {
        const char closer = text[pos] == '"' ? '"' : '}';
        size_t i = pos + 1;
        while (i < text.size()) {
            if (text[i] == closer) {
                // A doubled closer such as }} inside braces is literal and does not end the value.
                if (i + 1 < text.size() && text[i + 1] == closer) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        // Text after the closer up to the next ";" still belongs to the value: in {a;b} x;next the
        // value is {a;b} x, which Unquote then leaves as it is.
        size_t semicolon = text.find(';', i);
        return semicolon == std::string_view::npos ? text.size() : semicolon;
    }
    size_t semicolon = text.find(';', pos);
    return semicolon == std::string_view::npos ? text.size() : semicolon;
}

std::vector<Piece> Pieces(std::string_view text) {
    std::vector<Piece> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t equals = text.find('=', pos);
        size_t semicolon = text.find(';', pos);
        // A stretch with no "=" before its ";" is skipped, and text with no "=" left ends the
        // scan.
        if (equals == std::string_view::npos ||
            (semicolon != std::string_view::npos && semicolon < equals)) {
            if (semicolon == std::string_view::npos) break;
            pos = semicolon + 1;  // a piece without "=" carries nothing
            continue;
        }
        Piece piece;
        piece.key = Trim(text.substr(pos, equals - pos));
        piece.valueBegin = equals + 1;
        piece.valueEnd = ValueEnd(text, equals + 1);
        pieces.push_back(piece);
        // Steps over the ";" after the value; at the end of the text this passes size() and ends
        // the loop.
        pos = piece.valueEnd + 1;
    }
    return pieces;
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '{' && value.back() == '}'))) {
        const char closer = value.back();
        std::string inner = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            // Example: {a}}b} becomes a}b.
            if (inner[i] == closer && i + 1 < inner.size() && inner[i + 1] == closer) ++i;
        }
        return out;
    }
    return value;
}

bool IsPasswordKey(std::string_view key) {
    return SameText(key, "PWD") || SameText(key, "Password");
}

}  // namespace

std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text) {
    std::vector<ConnectionStringPair> pairs;
    for (const auto& piece : Pieces(text)) {
        std::string raw = Trim(text.substr(piece.valueBegin, piece.valueEnd - piece.valueBegin));
        pairs.push_back({piece.key, Unquote(raw)});
    }
    return pairs;
}

std::string ConnectionStringValue(std::string_view text, std::string_view key) {
    for (const auto& pair : ParseConnectionString(text)) {
        // Keys match without regard to case and the first match wins; an empty result cannot tell
        // absent from empty, which HasConnectionStringKey does.
        if (SameText(pair.key, key)) return pair.value;
    }
    return {};
}

bool HasConnectionStringKey(std::string_view text, std::string_view key) {
    for (const auto& pair : ParseConnectionString(text)) {
        if (SameText(pair.key, key)) return true;
    }
    return false;
}

std::string MaskPassword(std::string_view text) {
    std::string out;
    size_t copied = 0;
    for (const auto& piece : Pieces(text)) {
        if (!IsPasswordKey(piece.key)) continue;
        // Copies the text since the last password value as written, up to and including its "=";
        // the whole value, spaces and quotes included, becomes ***.
        out.append(text.substr(copied, piece.valueBegin - copied));
        out += "***";
        copied = piece.valueEnd;
    }
    out.append(text.substr(copied));
    return out;
}

std::string HideSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    // The search resumes just past the inserted ***, so the replacement itself is never searched
    // again.
    for (size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + 3)) {
        text.replace(pos, secret.size(), "***");
    }
    return text;
}

std::string OdbcValue(const std::string& value) {
    // Example: a;b becomes {a;b} and {x} becomes {{x}}}, which reads back as {x}; other values
    // pass unchanged.
    if (value.find(';') == std::string::npos && (value.empty() || value.front() != '{'))
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

}  // namespace tresk::platform::odbc
