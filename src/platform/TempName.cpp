/*
 * Names temporary files as the target's name with a fixed marker and six template places after it,
 * and recognises a leftover by that tail alone, whatever the rest of the name is.
 */
#include "platform/TempName.h"

#include <string>

namespace tresk::platform {

namespace {

constexpr std::string_view kMarker = ".~tresk";
constexpr size_t kRandomPart = 6;

bool IsRandomPart(std::string_view text) {
    for (const char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

std::string TempTemplateBeside(const std::string& target) {
    return target + std::string(kMarker) + std::string(kRandomPart, 'X');
}

bool IsTempLeftover(std::string_view fileName) {
    // The name must be longer than the tail, so "a.~treskQ3z9Kp" counts and the bare tail
    // ".~treskQ3z9Kp" does not.
    if (fileName.size() <= kMarker.size() + kRandomPart) return false;
    const std::string_view tail = fileName.substr(fileName.size() - kMarker.size() - kRandomPart);
    return tail.substr(0, kMarker.size()) == kMarker && IsRandomPart(tail.substr(kMarker.size()));
}

}  // namespace tresk::platform
