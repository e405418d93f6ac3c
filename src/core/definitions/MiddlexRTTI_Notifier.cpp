/*
 * Sends each reader message to the debug log through one process-wide notifier, created on first
 * use.
 */
#include "core/definitions/MiddlexRTTI_Notifier.h"

#include "core/common/u_Debug.h"

namespace tresk {

void TDebugReadNotifier::ShowReadMessage(const std::string& text) {
    TDebug::Log(text);
}

TDebugReadNotifier& TDebugReadNotifier::Instance() {
    static TDebugReadNotifier notifier;
    return notifier;
}

}  // namespace tresk
