/*
 * Writes a failed operation's name and the system's message for its error code to the cache log; a
 * code of zero or less logs nothing.
 */
#include "core/update/u_ReportOSError.h"

#include <system_error>

#include "core/common/u_CacheLog.h"

namespace tresk {

void ReportOSError(const std::string& operation, int code) {
    if (code <= 0) return;
    if (!operation.empty()) TCacheLog::Log(Format("Fout tijdens \"%s\"-operatie", operation));
    TCacheLog::Log(Format("Foutcode %d: %s", code, std::system_category().message(code)));
}

}  // namespace tresk
