#include "core/common/u_Debug.h"

#include "platform/DebugChannel.h"
#include "platform/Text.h"

namespace tresk {

void TDebug::Log(const std::string& text, const std::string& source) {
    // The channel carries ANSI text; what the code page lacks arrives as "?".
    platform::SendDebugString(
        platform::Cp1252ToUtf8(platform::Utf8ToCp1252(source + " - " + text)));
}

}  // namespace tresk
