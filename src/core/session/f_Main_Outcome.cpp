// How the session ended, told to the update service in one line through its log
// operation, so that the people who run it see which workstations are behind and why.
#include <algorithm>

#include "core/common/Format.h"
#include "core/common/u_CacheLog.h"
#include "core/service/OutcomeText.h"
#include "core/service/u_TreskInterface.h"
#include "core/session/f_Main.h"
#include "platform/HostName.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// The line takes plain names only; anything else in a computer's name becomes "_".
std::string PlainHostName(std::string name) {
    for (char& c : name) {
        if (!platform::IsPlainNameCharacter(c)) c = '_';
    }
    if (name.size() > 63) name.resize(63);
    return name.empty() ? "onbekend" : name;
}

const char* EndName(TSessionEnd end) {
    switch (end) {
        case TSessionEnd::RunCompleted:
            return "completed";
        case TSessionEnd::RunIncomplete:
            return "incomplete";
        case TSessionEnd::NoUpdate:
            return "up-to-date";
        case TSessionEnd::ProductRunning:
            return "product-running";
        default:
            return nullptr;
    }
}

}  // namespace

void Tfrm_Main::ReportOutcome() {
    const char* end = EndName(end_);
    if (!end || state_.abortRequested) return;
    TOutcome outcome;
    outcome.host = PlainHostName(platform::HostName());
    outcome.end = end;
    outcome.code = outcomeCode_;
    outcome.exitStatus = ExitStatus();
    outcome.index = std::min({state_.appLocker->VersionIndex(), state_.dataLocker->VersionIndex(),
                              state_.dbLocker->VersionIndex()});
    outcome.files = outcomeFiles_;
    outcome.failures = outcomeFailures_;
    try {
        GetWebService()->log(GetCustomerCode(), GetApplicationPrefix(), WriteOutcome(outcome));
    } catch (const std::exception& e) {
        TCacheLog::Log(Format("De uitkomst is niet aan de updateserver gemeld: %s", e.what()));
    }
}

}  // namespace tresk
