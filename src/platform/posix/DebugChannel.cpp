/*
 * Sends debug text to syslog, opening the log once; passing the text through %s keeps its percent
 * signs literal.
 */
#include <syslog.h>

#include "platform/DebugChannel.h"

namespace tresk::platform {

void SendToSystemDebugChannel(const std::string& message) {
    static const bool opened = [] {
        ::openlog("tresk", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    syslog(LOG_DEBUG, "%s", message.c_str());
}

}  // namespace tresk::platform
