#include "ui/console/TerminalText.h"

#include <langinfo.h>
#include <sys/ioctl.h>

#include <cstring>

#include "platform/LocaleHandle.h"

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

size_t TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

bool LocaleIsUtf8() {
    const platform::LocaleHandle loc(LC_CTYPE_MASK, "");
    if (!loc.valid()) return false;
    const char* codeset = nl_langinfo_l(CODESET, loc.get());
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace tresk::console
