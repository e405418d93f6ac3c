// The text model behind ProfileFile: a file's lines with the positions of its sections
// and keys, and how to write it back in the file's own encoding and line ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tresk::platform {

struct ProfileText {
    std::vector<std::string> lines;
    bool crlf = true;
    enum class Encoding { Utf8, Utf8Bom, Utf16LE } encoding = Encoding::Utf8;
};

ProfileText ParseProfileText(const std::string& bytes);
std::string SerializeProfileText(const ProfileText& text);

// Index of the first line "[section]" (name compared without regard to case).
std::optional<size_t> FindSection(const ProfileText& text, const std::string& section);
// One past the last line that belongs to the section starting at sectionLine.
size_t SectionEnd(const ProfileText& text, size_t sectionLine);

struct KeyLine {
    size_t line;
    std::string key;
    std::string value;  // trimmed, one pair of enclosing quotes removed
};
std::vector<KeyLine> KeysOf(const ProfileText& text, size_t sectionLine);

}  // namespace tresk::platform
