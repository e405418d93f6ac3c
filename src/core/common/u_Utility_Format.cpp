// Text formats of TUtility: padding, sizes and durations as the user and the log see them.
#include <cmath>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Left-pads with zeros to at least the given digits; longer numbers stay whole: (7, 3) gives
// "007", (1234, 3) gives "1234".
std::string PadNumber(uint64_t value, size_t digits) {
    std::string text = std::to_string(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

}  // namespace

std::string TUtility::PadLeft(const std::string& text, int width, char padChar) {
    // The width counts UTF-16 units, so "é" counts as one though it takes two UTF-8 bytes.
    const auto length = static_cast<int>(platform::Utf8ToUtf16(text).size());
    if (length >= width) return text;
    return std::string(static_cast<size_t>(width - length), padChar) + text;
}

std::string TUtility::PadRight(const std::string& text, int width, char padChar) {
    std::u16string units = platform::Utf8ToUtf16(text);
    if (width < 0) width = 0;
    if (units.size() > static_cast<size_t>(width)) units.resize(static_cast<size_t>(width));
    // The text is measured again after Trim, so the padding fills up to the width from whatever
    // Trim left.
    std::string cut = platform::Trim(platform::Utf16ToUtf8(units));
    const auto length = static_cast<int>(platform::Utf8ToUtf16(cut).size());
    if (length < width) cut.append(static_cast<size_t>(width - length), padChar);
    return cut;
}

std::string TUtility::FormatSize(int64_t size) {
    // Each limit is inclusive: 1024 gives "1024 b", 1025 gives "1.0 KB", and 1048576 gives "1024.0
    // KB".
    if (size <= 1024) return Format("%d b", size);
    if (size <= 1048576) return Format("%.1f KB", size / 1024.0);
    if (size <= 1073741824) return Format("%.1f MB", size / 1048576.0);
    return Format("%.1f GB", size / 1073741824.0);
}

// Example: 3723004 ms gives 3723 whole seconds and a remainder of 4 ms, written "1:02:03.004";
// hours never wrap.
std::string TUtility::FormatMSecs(uint32_t milliseconds) {
    const double s = milliseconds / 1000.0;
    const auto whole = static_cast<uint64_t>(s);
    const uint64_t hours = whole / 3600;
    const uint64_t minutes = (whole % 3600) / 60;
    const uint64_t seconds = whole % 60;
    const auto millis = static_cast<uint64_t>(std::lround((s - std::floor(s)) * 1000.0));
    return PadNumber(hours, 1) + ":" + PadNumber(minutes, 2) + ":" + PadNumber(seconds, 2) + "." +
           PadNumber(millis, 3);
}

// Example: 3725 gives "1:02:05"; a negative part is written unpadded with its sign.
std::string TUtility::FormatSecs(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = (seconds - hours * 3600) / 60;
    const int rest = seconds - (hours * 3600 + minutes * 60);
    auto pad = [](int value, size_t digits) {
        return value < 0 ? std::to_string(value) : PadNumber(static_cast<uint64_t>(value), digits);
    };
    return pad(hours, 1) + ":" + pad(minutes, 2) + ":" + pad(rest, 2);
}

}  // namespace tresk
