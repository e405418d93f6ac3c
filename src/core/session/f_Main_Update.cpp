// The session sequence (DoUpdate) and the installation facts it reads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/common/u_CacheLog.h"
#include "core/common/u_DateTime.h"
#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/database/DatabaseConnectie.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/locks/LocaleDateTime.h"
#include "core/service/u_TreskInterface.h"
#include "core/session/f_Main.h"
#include "core/update/Leftovers.h"
#include "core/update/UpdateServer.h"
#include "core/update/u_ReleaseCheck.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tresk {

using platform::RegistryHive;
using platform::TRegistry;
using platform::UpperCase;

namespace {

constexpr const char* kUpdaterKey = "\\Software\\Valdane\\Updater\\";
constexpr const char* kLastSessionValue = "LaatsteSessie";
constexpr const char* kProductKey = "SOFTWARE\\Valdane\\Omnar";
// Date-time values count days, so one second is 1/86400 of a day; ShowLastSession uses it as the
// least gap worth reporting.
constexpr double kOneSecond = 1.0 / 86400.0;

// Strips spaces, tabs, CR and LF at both ends; an empty or all-blank text gives an empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Retry is the default; an unattended session answers Cancel, which in RunDefinitions ends the
// session as ProductRunning instead of asking again.
TMessageBoxRequest ProductRunningBox() {
    TMessageBoxRequest box;
    box.caption = "Waarschuwing";
    box.text =
        "WAARSCHUWING\r\n\r\nOmnar is nog actief!\r\n\r\nZorg ervoor dat Omnar volledig "
        "afgesloten is,\r\ner zijn nog actieve onderdelen gedetecteerd!";
    box.icon = TMsgIcon::Warning;
    box.buttons = TMsgButtons::RetryCancel;
    box.defaultButton = TMsgResult::Retry;
    box.unattendedAnswer = TMsgResult::Cancel;
    return box;
}

}  // namespace

// Prepares the window for a session: it clears the error count, the post-exec list and the
// progress, and reports the last successful session when it lies more than a second from now.
void Tfrm_Main::ShowLastSession() {
    const double last = GetlaatsteSessie();
    state_.errorCount = 0;
    const double now = DateTimeNow();
    if (std::fabs(now - last) > kOneSecond) {
        const TDateTimeParts parts = DecodeDateTime(last);
        // Whole days, rounded down from the absolute gap: a last session 2.5 days ago gives 2.
        const int days = static_cast<int>(std::floor(std::fabs(now - last)));
        state_.activity.AddActivityFmt(
            "Laatste succesvolle sessie was %s om %s. Dat is %d dag(en) geleden.",
            Format("%02d%s%02d", parts.day, LocaleDateSeparator(), parts.month),
            Format("%02d:%02d", parts.hour, parts.minute), days);
    }
    state_.postExecList.clear();
    view_.SetProgress(0, 0);
}

void Tfrm_Main::DoUpdate() {
    // Until the sequence knows its outcome, an exception ends the session; one that comes
    // later (a completed run, then the unlock fails) leaves that outcome as it is.
    EndAs(TSessionEnd::Fatal);
    // FinishSession runs on both paths; the exception is passed on after it, so the caller still
    // sees it.
    try {
        DoUpdateSteps();
    } catch (const std::exception&) {
        FinishSession();
        throw;
    }
    FinishSession();
}

// Whatever ended the session: the window closes itself after the delay of that ending. An
// interruption has asked for the close already.
void Tfrm_Main::FinishSession() {
    view_.SetCloseButton("Sluiten", true);
    busy_ = false;
    if (end_ != TSessionEnd::Interrupted) ArmClose();
    state_.activity.AddActivity("");
}

// The delay comes from the rule of end_, with its own value for unattended sessions; zero posts
// the close, so it happens after the current handler returns rather than inside it.
void Tfrm_Main::ArmClose() {
    const TSessionEndRule& rule = RuleOf(end_);
    const bool unattended = view_.IsUnattended();
    const int delay = unattended ? rule.unattendedCloseDelay : rule.closeDelay;
    if (delay == 0) {
        loop_.PostMessage([this] { view_.CloseWindow(); });
        return;
    }
    StartEventTimer(delay, &Tfrm_Main::CloseCountdownTick);
    // Without a window there is no button that counts down.
    if (unattended) state_.activity.AddActivityFmt("Tresk sluit over %d seconden.", delay);
}

// Runs the session in order: last session, leftovers, service init, definitions, the run, then the
// own locks released and another updater waited for; an abort or a ProductRunning end returns
// before the unlock.
void Tfrm_Main::DoUpdateSteps() {
    busy_ = true;
    ShowLastSession();
    RemoveLeftovers(state_);
    view_.SetCloseButton("Sluiten", false);
    state_.SetOperationState(osRunning);

    TCacheLog::Log("Testen van de verbinding met de server.");
    IsInternetAvailable(kUpdateServerHost);

    state_.SetOperationState(osRunning);
    const std::string code = GetCustomerCode();
    const std::string prefix = GetApplicationPrefix();
    // A failed connection or initEx is only logged and marked failed; the state is set to
    // succeeded below, so the fetch of the definitions is still tried.
    try {
        const std::shared_ptr<ITreskWebservice> service = GetWebService();
        if (!state_.abortRequested) service->initEx(code, prefix, 0);
    } catch (const std::exception& e) {
        TCacheLog::Log(
            Format("Fout tijdens aanroep van WebService.initEx(\"%s\", \"%s\"); Zadovev: [%s] %s",
                   code, prefix, ExceptionClassName(e), std::string(e.what())));
        state_.Finish(osFailed, e.what());
    }
    // Interrupted while the service was asked: nothing more is asked of it.
    if (state_.abortRequested) return;
    view_.SetPerFileVisible(GetDownloadMethod() == 0);

    state_.SetOperationState(osSucceeded);
    definitionsText_ = GetUpdateDefinitions();
    if (state_.abortRequested) return;
    // Definitions are used only after a successful fetch with non-blank text; otherwise the
    // session ends as NoDefinitions with the last message and the failure line.
    if (state_.OperationState() == osSucceeded && !Trim(definitionsText_).empty()) {
        RunDefinitions();
        ReportOutcome();
        // Cancelled: the own locks stay until the repeat.
        if (end_ == TSessionEnd::ProductRunning) return;
    } else {
        EndAs(TSessionEnd::NoDefinitions);
        TCacheLog::Log("Kan de update definities niet downloaden");
        if (!state_.LastMessage().empty()) {
            TCacheLog::Log(Format("Laatste melding: \"%s\"", state_.LastMessage()));
        }
        state_.activity.AddActivity("Kan de update definities niet downloaden!");
        state_.activity.AddActivity(state_.LastMessage());
        AddServiceFailureLine();
    }

    // Only locks this updater holds are released, in app, db, data order; a lock another updater
    // holds is left and waited for below.
    for (TFolderVersionLocker* locker :
         {state_.appLocker.get(), state_.dbLocker.get(), state_.dataLocker.get()}) {
        if (locker->IsOwnLock()) locker->Unlock();
    }
    if (IsLockedByOther()) {
        state_.activity.AddActivity("Een andere Tresk is nog bezig met updaten...");
        WaitWhileLockedByOther();
    }
}

// The outcome counters are reset first, so an end before the run reports no code and zero files.
void Tfrm_Main::RunDefinitions() {
    outcomeCode_.reset();
    outcomeFiles_ = 0;
    outcomeFailures_ = 0;
    auto set = std::make_unique<TUpdateDefinities>();
    set->LoadFromXML(definitionsText_);
    set->RemoveExcludedFiles();
    // An answer with no application throws; the exception passes through DoUpdate, which leaves
    // the session ended as Fatal.
    if (set->Applicaties().Count() == 0)
        throw Exception("List index out of bounds (0)", "EListError");
    TApplicationItem& app = set->Applicaties().Items(0);

    bool pinned = false;
    // Reading the pinned keys can fail with ETrustError: that refuses the run as incomplete before
    // anything is checked.
    try {
        pinned = !PinnedKeys().Empty();
    } catch (const ETrustError& e) {
        ReportTrustRefusal(e);
        EndAs(TSessionEnd::RunIncomplete);
        return;
    }
    if (!pinned) {
        // Said on every session, not only when something is due: a site should see that
        // its workstations take whatever an answer brings.
        state_.activity.AddActivity(
            "Releases worden niet gecontroleerd: er is geen publieke sleutel vastgelegd");
    } else if (platform::UpperCase(GetWSDL()).rfind("HTTP://", 0) == 0) {
        // The signature keeps the releases whole, not the licence secret.
        TCacheLog::Log(
            "De updateserver wordt zonder TLS aangesproken: de licentiecode gaat onversleuteld "
            "over het netwerk");
    }

    // Due when enabled, past the activation date and newer than at least one locker: server 12
    // with local 12/11/12 is due, because the data locker is at 11.
    const bool due = set->Enabled() &&
                     DateTimeNow() >= DefinitionDateToDateTime(app.ActivatieDatum()) &&
                     (app.VersionIndex() > state_.appLocker->VersionIndex() ||
                      app.VersionIndex() > state_.dataLocker->VersionIndex() ||
                      app.VersionIndex() > state_.dbLocker->VersionIndex());
    // Not due with a key pinned: server 10 against local 12/12/12 is refused as a rollback, while
    // server 12 against 12/12/12 falls through to NoUpdate.
    if (!due && pinned && RefuseRollback(app.VersionIndex())) {
        EndAs(TSessionEnd::RunIncomplete);
        return;
    }
    if (!due) {
        TCacheLog::Log(Format("Er zijn momenteel geen updates (Server: %d, lokaal: %d/%d/%d)",
                              app.VersionIndex(), state_.appLocker->VersionIndex(),
                              state_.dataLocker->VersionIndex(), state_.dbLocker->VersionIndex()));
        state_.activity.AddActivity("Er zijn momenteel geen updates!");
        EndAs(TSessionEnd::NoUpdate);
        return;
    }
    // Each Retry checks the processes again; any other answer ends the session with the own locks
    // still held.
    while (IsProductRunning()) {
        if (view_.MessageBox(ProductRunningBox()) != TMsgResult::Retry) {
            EndAs(TSessionEnd::ProductRunning);
            return;
        }
    }
    // A run the user interrupted has ended as the interruption, not as an incomplete run.
    EndAs(DoExecuteUpdate(*set) ? TSessionEnd::RunCompleted : TSessionEnd::RunIncomplete);
    // The code is the run's error count; failures count every entry of every package whose status
    // is fsError after the run.
    outcomeCode_ = state_.errorCount;
    outcomeFiles_ = app.FileCount();
    outcomeFailures_ = 0;
    for (int p = 0; p < app.Packages().Count(); ++p) {
        const TFileCollection& files = app.Packages().Items(p).Bestanden();
        for (int f = 0; f < files.Count(); ++f)
            outcomeFailures_ += files.Items(f).FileStatus() == TFileStatus::fsError;
    }
}

// With the publisher's key pinned, an answer older than what is installed is a replay (or a
// store that lost releases): said as a refused run, not as "no updates".
bool Tfrm_Main::RefuseRollback(int32_t answerIndex) {
    // Compared with the highest installed index, so one locker ahead of the answer is enough to
    // refuse it: answer 11 with 11/12/11 is refused, answer 12 is not.
    const int32_t installed =
        std::max({state_.appLocker->VersionIndex(), state_.dataLocker->VersionIndex(),
                  state_.dbLocker->VersionIndex()});
    if (answerIndex >= installed) return false;
    ReportTrustRefusal(ETrustError(
        Format("Release %d is ouder dan de geinstalleerde release %d", answerIndex, installed)));
    return true;
}

// The same class name and message go both to the activity list the user sees and to the cache log.
void Tfrm_Main::ReportTrustRefusal(const ETrustError& refusal) {
    state_.activity.AddActivityFmt("!Update mislukt, bericht: [%s] %s", ExceptionClassName(refusal),
                                   refusal.Message());
    TCacheLog::Log(Format("Error during DoExecuteUpdate: [%s] %s", ExceptionClassName(refusal),
                          refusal.Message()));
}

// Read from layout/Special/logo.txt in the folder above the data map, trimmed; a missing file
// gives a generic name, an empty one an empty name.
std::string Tfrm_Main::GetProductName() {
    const std::string logo =
        TUtility::CanonicalPath(IncludeTrailingPathDelimiter(GetDataMap()) + "../") +
        "layout/Special/logo.txt";
    if (!FileExists(logo)) return "de applicatie";
    return Trim(TUtility::LoadTextFile(logo));
}

// A process counts when its upper-cased name equals either of the two names, with or without .EXE;
// a longer name that only contains one does not.
bool Tfrm_Main::IsProductRunning() {
    std::vector<std::string> processes;
    TUtility::GetProcessList(processes);
    for (const std::string& name : processes) {
        const std::string upper = UpperCase(name);
        for (const char* product : {"PELMAR", "OMNARCORE"}) {
            if (upper == product || upper == std::string(product) + ".EXE") return true;
        }
    }
    return false;
}

// A missing key, a missing value or any exception all give an empty code.
std::string Tfrm_Main::GetCustomerCode() {
    try {
        TRegistry registry(RegistryHive::LocalMachine);
        if (!registry.OpenKeyReadOnly(kProductKey)) return {};
        return registry.ValueExists("Licentie") ? registry.ReadString("Licentie") : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// The upper-cased part before the first dash: abc-123 gives ABC; a code without a dash, or
// starting with one, gives an empty prefix.
std::string Tfrm_Main::GetApplicationPrefix() {
    const std::string code = GetCustomerCode();
    const auto dash = code.find('-');
    return dash == std::string::npos ? std::string() : UpperCase(code.substr(0, dash));
}

// The value holds the raw bytes of a double; a missing value, a wrong size, an impossible date or
// any exception gives now, which ShowLastSession then leaves unreported.
double Tfrm_Main::GetlaatsteSessie() {
    try {
        TRegistry registry(RegistryHive::CurrentUser);
        if (registry.OpenKey(kUpdaterKey, true) && registry.ValueExists(kLastSessionValue)) {
            const std::vector<uint8_t> bytes = registry.ReadBinaryData(kLastSessionValue);
            if (bytes.size() == sizeof(double)) {
                double value = 0;
                std::memcpy(&value, bytes.data(), sizeof value);
                // A value no date can have is as unreadable as a missing one.
                if (IsValidDateTime(value)) return value;
            }
        }
    } catch (const std::exception&) {
    }
    return DateTimeNow();
}

// Writes the double's raw bytes, the form GetlaatsteSessie reads back; failing to open the key
// throws.
void Tfrm_Main::SetlaatsteSessie(double value) {
    TRegistry registry(RegistryHive::CurrentUser);
    if (!registry.OpenKey(kUpdaterKey, true)) throw Exception("Kan registersleutel niet openen");
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    registry.WriteBinaryData(kLastSessionValue, bytes);
}

}  // namespace tresk
