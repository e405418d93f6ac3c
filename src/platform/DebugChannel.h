// The developers' trace sink that stands in for OutputDebugStringA: syslog at debug
// level (ident "tresk"), plus standard error when TRESK_DEBUG=1, nothing when TRESK_DEBUG=0.
// Never a file users see.
#pragma once

#include <functional>
#include <string>

namespace tresk::platform {

void SendDebugString(const std::string& message);

// Tests capture the channel; returns the sink that was in place (empty: the system's).
using DebugSink = std::function<void(const std::string&)>;
DebugSink ReplaceDebugSink(DebugSink sink);

}  // namespace tresk::platform
