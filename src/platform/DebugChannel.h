// The developers' trace sink: OutputDebugStringW on Windows, syslog at debug level (ident
// "tresk") on Linux; plus standard error when TRESK_DEBUG=1, nothing when TRESK_DEBUG=0.
// Never a file users see.
#pragma once

#include <functional>
#include <string>

namespace tresk::platform {

void SendDebugString(const std::string& message);

// Tests capture the channel; an empty sink restores the system's. Returns the override it
// replaces.
using DebugSink = std::function<void(const std::string&)>;
DebugSink SetDebugSinkOverride(DebugSink sink);

// The system's own channel alone, which SendDebugString uses unless told otherwise.
void SendToSystemDebugChannel(const std::string& message);

}  // namespace tresk::platform
