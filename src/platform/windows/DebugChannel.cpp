/*
 * Hands each message, widened to UTF-16, to OutputDebugStringW, where an attached debugger or
 * debug-output viewer can read it.
 */
#include <windows.h>

#include "platform/DebugChannel.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

void SendToSystemDebugChannel(const std::string& message) {
    ::OutputDebugStringW(win::Widen(message).c_str());
}

}  // namespace tresk::platform
