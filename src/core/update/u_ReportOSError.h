// The operating system's error code and text in the session log, after a failed file
// operation, named by the operation.
#pragma once

#include <string>

namespace tresk {

// Nothing for a code of 0 or less; the operation line only when it is named.
void ReportOSError(const std::string& operation, int code);

}  // namespace tresk
