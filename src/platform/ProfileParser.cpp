/*
 * Parses ini bytes into lines, remembering the byte-order mark and line-end style so that
 * SerializeProfileText writes the file back the same way. Sections and key=value lines are then
 * found by line index, with names trimmed and compared without regard to case.
 */
#include "platform/ProfileParser.h"

#include "platform/Text.h"

namespace tresk::platform {

namespace {

// Text after the first "]" is ignored: "[ a ]x" names section a.
std::string SectionName(const std::string& line) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return {};
    size_t close = trimmed.find(']');
    if (close == std::string::npos) return {};
    return Trim(trimmed.substr(1, close - 1));
}

bool IsSectionLine(const std::string& line) {
    std::string trimmed = Trim(line);
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.find(']') != std::string::npos;
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

ProfileText ParseProfileText(const std::string& bytes) {
    ProfileText text;
    if (bytes.rfind("\xFF\xFE", 0) == 0) {
        text.encoding = ProfileText::Encoding::Utf16LE;
    } else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.encoding = ProfileText::Encoding::Utf8Bom;
    }
    const std::string content = DecodeTextFile(bytes);
    // CRLF is used for an empty file, for any file holding a CRLF, and for one with no line feed
    // at all; only files whose breaks are all bare LF keep LF.
    text.crlf = content.empty() || content.find("\r\n") != std::string::npos ||
                content.find('\n') == std::string::npos;
    text.lines = SplitTextLines(content);
    return text;
}

std::string SerializeProfileText(const ProfileText& text) {
    std::string content;
    for (const auto& line : text.lines) content += line + (text.crlf ? "\r\n" : "\n");
    switch (text.encoding) {
        case ProfileText::Encoding::Utf16LE:
            return "\xFF\xFE" + Utf8ToUtf16LEBytes(content);
        case ProfileText::Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + content;
        case ProfileText::Encoding::Utf8:
            break;
    }
    return content;
}

std::optional<size_t> FindSection(const ProfileText& text, const std::string& section) {
    for (size_t i = 0; i < text.lines.size(); ++i) {
        if (IsSectionLine(text.lines[i]) && SameText(SectionName(text.lines[i]), Trim(section))) {
            return i;
        }
    }
    return std::nullopt;
}

size_t SectionEnd(const ProfileText& text, size_t sectionLine) {
    size_t i = sectionLine + 1;
    while (i < text.lines.size() && !IsSectionLine(text.lines[i])) ++i;
    return i;
}

std::vector<KeyLine> KeysOf(const ProfileText& text, size_t sectionLine) {
    std::vector<KeyLine> keys;
    const size_t end = SectionEnd(text, sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        const std::string& line = text.lines[i];
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        // The split is at the first "=", so a=b=c gives key a and value b=c.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        keys.push_back({i, key, Unquote(Trim(line.substr(eq + 1)))});
    }
    return keys;
}

}  // namespace tresk::platform
