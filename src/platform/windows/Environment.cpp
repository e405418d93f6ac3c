#include <windows.h>

#include <cstdlib>

#include "platform/Environment.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

// The C runtime's copy (what getenv reads) and the process's own (what started programs
// inherit) are kept alike.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
    ::SetEnvironmentVariableW(win::Widen(name).c_str(),
                              value ? win::Widen(*value).c_str() : nullptr);
}

}  // namespace tresk::platform
