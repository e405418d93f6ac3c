/*
 * Handles UTF-8 text byte by byte. A byte of the form 10xxxxxx continues a character; every other
 * byte starts one and counts as one column.
 */
#include "ui/console/TerminalText.h"

namespace tresk::console {

namespace {

bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (const char c : text)
        if (!IsContinuationByte(static_cast<unsigned char>(c))) ++width;
    return width;
}

std::string CutToWidth(const std::string& text, size_t width) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(static_cast<unsigned char>(text[i]))) continue;
        // Cuts at the lead byte of the first character past the width, so the last kept character
        // keeps its continuation bytes. For example, "héllo" cut to 2 gives "hé", which is three
        // bytes.
        if (characters == width) return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::string TerminalSafe(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            safe += ' ';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            safe += ' ';
            ++i;
        } else {
            safe += static_cast<char>(byte);
        }
    }
    return safe;
}

}  // namespace tresk::console
