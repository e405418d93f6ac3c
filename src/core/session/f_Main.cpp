/*
 * Tfrm_Main runs the main window's update sessions through IMainView and IEventLoop. FormCreate
 * makes the three folder lockers, then posts either a close (NoUpdate) or WMStartSession.
 * StartSession arms a one-second timer whose handler is kept in tickHandler_ and counted down in
 * timerCount_, and StartCountdownTick calls DoUpdate. EndAs records the ending in end_ and
 * runResult_, and CloseQuery uses runResult_, abortRequested and busy_ to close, keep the window,
 * or repeat the session. FormDestroy runs once: it stops the timer, joins the worker, deletes
 * temporary files and releases the lockers.
 */
#include "core/session/f_Main.h"

#include <algorithm>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/common/u_WinDetect.h"
#include "core/database/DatabaseConnectie.h"
#include "core/service/u_TreskInterface.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"
#include "platform/Text.h"

namespace tresk {

using platform::UpperCase;

namespace {

constexpr const char* kNoUpdateFile = "NoUpdate.txt";

// The file counts in any letter case, as it does on the systems the suite came from.
bool NoUpdateFileExists(const std::string& folder) {
    // Both sides are upper-cased, so "noupdate.txt" or "NOUPDATE.TXT" also counts.
    const std::string wanted = UpperCase(kNoUpdateFile);
    for (const std::string& name : platform::FolderEntryNames(folder)) {
        if (UpperCase(name) == wanted) return true;
    }
    return false;
}

}  // namespace

Tfrm_Main::Tfrm_Main(IMainView& view, IEventLoop& loop)
    : view_(view), loop_(loop), state_(view, loop) {}

// abortRequested is set before joining the worker. destroyed_ makes FormDestroy a no-op if the
// front-end already ran it.
Tfrm_Main::~Tfrm_Main() {
    state_.abortRequested = true;
    worker_.Join();
    FormDestroy();
}

void Tfrm_Main::FormCreate() {
    TCacheLog::Log(std::string(119, '-'));
    view_.SetCaption("Tresk");
    view_.SetTitle(" Omnar - Online Updates ");
    view_.SetCloseButton("Sluiten", true);
    view_.SetSendMailVisible(false);
    view_.SetPerFileVisible(false);
    try {
        // If any locker or GetDataMap throws, created_ stays false, so FormDestroy later only
        // stops the timer and joins the worker.
        state_.appLocker = std::make_unique<TFolderVersionLocker>(TUtility::ExeDir());
        const std::string dataMap = GetDataMap();
        state_.dbLocker =
            std::make_unique<TFolderVersionLocker>(ExcludeTrailingPathDelimiter(dataMap));
        state_.dataLocker = std::make_unique<TFolderVersionLocker>(
            TUtility::CanonicalPath(IncludeTrailingPathDelimiter(dataMap) + "../"));
        const int32_t appIndex = state_.appLocker->VersionIndex();
        // A folder without an index (-1) takes the application's. Example: app 7, database -1,
        // data 5 gives database 7 and a minimum of 5.
        if (state_.dbLocker->VersionIndex() == -1) state_.dbLocker->SetVersionIndex(appIndex);
        if (state_.dataLocker->VersionIndex() == -1) state_.dataLocker->SetVersionIndex(appIndex);
        minVersionIndex_ =
            std::min({state_.appLocker->VersionIndex(), state_.dbLocker->VersionIndex(),
                      state_.dataLocker->VersionIndex()});
    } catch (const std::exception& e) {
        ShowCreateFailure(e);
        return;
    }
    state_.abortRequested = false;
    created_ = true;

    // The NoUpdate file and the "noupdate" switch both skip the session. Skipped's rule has
    // closesUnasked set, so runResult_ is true and CloseQuery lets the posted close through.
    if (NoUpdateFileExists(TUtility::ExeDir()) || TUtility::HasSwitch("noupdate")) {
        TCacheLog::Log("Updates worden overgeslagen door aanwezigheid van NoUpdate.txt");
        EndAs(TSessionEnd::Skipped);
        loop_.PostMessage([this] { view_.CloseWindow(); });
        return;
    }
    // Runs from the event loop after FormCreate has returned, not inside it.
    loop_.PostMessage([this] { WMStartSession(); });
}

// The window cannot work without its three folders: say why, then close without a session.
void Tfrm_Main::ShowCreateFailure(const std::exception& e) {
    // StartFailed closes unasked with exit status soStartFailed, and Interrupt leaves this ending
    // in place.
    EndAs(TSessionEnd::StartFailed);
    TCacheLog::LogException(e);
    TMessageBoxRequest box;
    box.caption = "Tresk";
    box.text = e.what();
    box.icon = TMsgIcon::Error;
    box.buttons = TMsgButtons::Ok;
    view_.ShowWindow();
    view_.MessageBox(box);
    loop_.PostMessage([this] { view_.CloseWindow(); });
}

void Tfrm_Main::WMStartSession() {
    BeginSession();
    try {
        // A failed delete only adds a fatal line; the session BeginSession started goes on.
        TUtility::DeleteFileIfExists(TUtility::ExeDir() + "pelmar.nu");
    } catch (const std::exception& e) {
        AppException(e);
    }
}

// A session that cannot start (its folders' updates.ini cannot be read) ends as one that
// failed: no longer busy, its close armed, instead of a window that can never close.
void Tfrm_Main::BeginSession() {
    try {
        StartSession();
    } catch (const std::exception& e) {
        AppException(e);
        // Stops any armed timer so no tick reaches the failed session. Fatal's rule leaves
        // runResult_ false.
        loop_.StopTimer();
        EndAs(TSessionEnd::Fatal);
        FinishSession();
    }
}

void Tfrm_Main::StartSession() {
    state_.postExecList.clear();
    state_.activity.Clear();
    view_.SetSendMailVisible(false);
    view_.SetCloseButton("Sluiten", false);

    state_.fileBytes = 0;
    state_.totalBytes = 0;
    runResult_ = false;
    // CloseQuery now refuses every close until busy_ is cleared, unless runResult_ or
    // abortRequested is set.
    busy_ = true;

    const std::string productName = GetProductName();
    view_.SetTitle(productName + " - Online Updates");
    view_.SetCustomerCode(GetCustomerCode());
    view_.SetOSName(TWinDetect::OSName() + (TWinDetect::IsVirtualMachine() ? " (VM)" : ""));
    try {
        view_.SetCaption("Tresk 2012 v" + TUtility::FileVersionInfo(TUtility::ExeFileName()));
    } catch (const std::exception&) {
        view_.SetCaption("Tresk 2012");
    }

    state_.activity.AddActivity("!" + productName + " Online Updater");
    state_.activity.AddActivity("---");
    const auto& params = platform::CommandLineParams();
    TCacheLog::Log(params.empty() ? std::string() : params.front());

    // Proxy-test mode skips the lock check and runs ProxyTestTimer after one second instead of the
    // update countdown.
    if (IsProxyTestMode()) {
        view_.ShowWindow();
        state_.activity.AddActivity("!Let op: Tresk is in test-modus");
        StartEventTimer(1, &Tfrm_Main::ProxyTestTimer);
        return;
    }
    CheckLocks();
    // A count of 1 means the first tick decrements to 0, calls DoUpdate, and does not restart the
    // timer.
    StartEventTimer(1, &Tfrm_Main::StartCountdownTick);
}

void Tfrm_Main::CheckLocks() {
    TActivityList& activity = state_.activity;
    struct Row {
        TFolderVersionLocker& locker;
        const char* activityFormat;
        const char* logFormat;
    };
    // The rows hold references, so all three lockers must exist. WMStartSession is only posted
    // after FormCreate made them all.
    const Row rows[] = {
        {*state_.appLocker, "- Applicatie: %s, versie %d, (%s)",
         "  Applicatie folder: %s, versie %d, (%s)"},
        {*state_.dbLocker, "- Database: %s, versie %d, (%s)",
         "  Database folder  : %s, versie %d, (%s)"},
        {*state_.dataLocker, "- Data: %s, versie %d, (%s)",
         "  Data folder      : %s, versie %d, (%s)"},
    };
    activity.AddActivity("Lock status:");
    for (const Row& row : rows) {
        const bool locked = row.locker.Locked();
        activity.AddActivityFmt(row.activityFormat, locked ? "ja" : "nee",
                                row.locker.VersionIndex(), row.locker.Folder());
    }
    activity.AddActivity(" ");
    TCacheLog::Log("Lock status:");
    for (const Row& row : rows) {
        const bool locked = row.locker.Locked();
        // The log line also names the lock holder; the activity line only says yes or no.
        TCacheLog::Log(Format(row.logFormat, locked ? "ja, door " + row.locker.LockedBy() : "nee",
                              row.locker.VersionIndex(), row.locker.Folder()));
    }
    if (IsLockedByOther()) {
        activity.AddActivity("Een andere Tresk is nog bezig...");
        WaitWhileLockedByOther();
    }
}

bool Tfrm_Main::IsLockedByOther() {
    for (TFolderVersionLocker* locker :
         {state_.appLocker.get(), state_.dbLocker.get(), state_.dataLocker.get()}) {
        // Only a lock held by someone else counts; this process's own locks never make it wait.
        if (locker->Locked() && !locker->IsOwnLock()) return true;
    }
    return false;
}

// No time-out: the other updater's run may take long. An interruption by the user ends
// the wait, since the window is closing then.
void Tfrm_Main::WaitWhileLockedByOther() {
    view_.SetWaitingWindowVisible(true);
    try {
        // Polls every 250 ms and processes messages between polls, so the window keeps working and
        // Interrupt can end the wait by setting abortRequested.
        while (IsLockedByOther() && !state_.abortRequested) {
            loop_.Sleep(250);
            loop_.ProcessMessages();
        }
    } catch (...) {
        view_.SetWaitingWindowVisible(false);
        throw;
    }
    view_.SetWaitingWindowVisible(false);
}

// Throws if a timer is already running, so both tick handlers stop the timer first. Each tick's
// exception becomes a fatal line instead of leaving the loop's callback.
void Tfrm_Main::StartEventTimer(int count, void (Tfrm_Main::*handler)()) {
    timerCount_ = count;
    if (loop_.TimerEnabled()) throw Exception("Timer is al actief!");
    tickHandler_ = handler;
    loop_.StartTimer(1000, [this] {
        try {
            (this->*tickHandler_)();
        } catch (const std::exception& e) {
            AppException(e);
        }
    });
}

void Tfrm_Main::StartCountdownTick() {
    loop_.StopTimer();
    // Example with count 1: before is 1, DoUpdate runs, timerCount_ drops to 0 and no restart
    // follows. If DoUpdate started the timer itself, the TimerEnabled check leaves that timer
    // alone.
    const int before = timerCount_--;
    if (before == 1) DoUpdate();
    if (timerCount_ > 0 && !loop_.TimerEnabled()) StartEventTimer(timerCount_, tickHandler_);
}

void Tfrm_Main::CloseCountdownTick() {
    loop_.StopTimer();
    --timerCount_;
    // Example with count 4: the first tick shows "Sluiten (3s)", and the fourth shows "Sluiten
    // (0s)" and closes the window.
    view_.SetCloseButton(Format("Sluiten (%d"
                                "s)",
                                timerCount_),
                         true);
    if (timerCount_ == 0) view_.CloseWindow();
    if (timerCount_ > 0 && !loop_.TimerEnabled()) StartEventTimer(timerCount_, tickHandler_);
}

// "Bevestig" with Yes and No; nobody at the console means No.
bool Tfrm_Main::Confirm(const std::string& text, TMsgResult defaultButton) {
    TMessageBoxRequest box;
    box.caption = "Bevestig";
    box.text = text;
    box.icon = TMsgIcon::Warning;
    box.buttons = TMsgButtons::YesNo;
    box.defaultButton = defaultButton;
    // With nobody to answer, No is taken, so the console never repeats or interrupts.
    box.unattendedAnswer = TMsgResult::No;
    return view_.MessageBox(box) == TMsgResult::Yes;
}

// Asked by the front-end: whatever escapes ends as a fatal line, and the window stays.
bool Tfrm_Main::FormCloseQuery() {
    try {
        return CloseQuery();
    } catch (const std::exception& e) {
        AppException(e);
        return false;
    }
}

bool Tfrm_Main::CloseQuery() {
    // runResult_ or an abort lets the window close at once, and a busy session keeps it open.
    // Otherwise the user chooses between repeating and closing.
    if (runResult_ || state_.abortRequested) return true;
    if (busy_) return false;
    if (Confirm("De update is niet succesvol verlopen!\r\n\r\nWilt u de update herhalen?",
                TMsgResult::Yes)) {
        const std::pair<TFolderVersionLocker*, const char*> own[] = {
            {state_.appLocker.get(), "Applicatie is unlocked"},
            {state_.dbLocker.get(), "Database is unlocked"},
            {state_.dataLocker.get(), "Data is unlocked"},
        };
        for (const auto& [locker, line] : own) {
            // Only this process's locks are released; another updater's locks stay.
            if (locker->IsOwnLock()) {
                locker->Unlock();
                TCacheLog::Log(line);
            }
        }
        // A close countdown may still run; the new session needs the timer for its start.
        loop_.StopTimer();
        // Any failure of the new session is handled inside BeginSession. Returning false keeps the
        // window open for the repeat.
        BeginSession();
        return false;
    }
    // Declining ends the session for good, so a later close query closes without asking again.
    busy_ = false;
    runResult_ = true;
    return true;
}

void Tfrm_Main::btn_CloseClick() {
    // Stops a running countdown so no tick fires after the close request.
    loop_.StopTimer();
    view_.CloseWindow();
}

void Tfrm_Main::lbl_TitleDblClick() {
    try {
        if (Confirm("Weet u zeker dat u de update wilt onderbreken?", TMsgResult::No)) Interrupt();
    } catch (const std::exception& e) {
        AppException(e);
    }
}

void Tfrm_Main::HeaderDblClick() {
    view_.SetSendMailVisible(true);
}

void Tfrm_Main::Interrupt() {
    state_.abortRequested = true;
    // A window that could not start a session keeps saying so.
    if (end_ != TSessionEnd::StartFailed) EndAs(TSessionEnd::Interrupted);
    view_.CloseWindow();
}

// The ending decides the exit status and whether closing asks to repeat. An interruption
// is final: what the interrupted steps still find out does not change how the session ended.
void Tfrm_Main::EndAs(TSessionEnd end) {
    // Example: after Interrupted, a later EndAs(RunCompleted) changes neither end_ nor runResult_.
    if (end_ == TSessionEnd::Interrupted) return;
    end_ = end;
    // runResult_ decides whether CloseQuery closes without asking.
    runResult_ = RuleOf(end).closesUnasked;
}

void Tfrm_Main::AppException(const std::exception& e) {
    // Shows the exception's text and class name as one fatal line in the activity list.
    state_.activity.AddActivityFmt("!Fatale fout! %s (%s)", std::string(e.what()),
                                   ExceptionClassName(e));
}

void Tfrm_Main::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The timer's handlers belong to this window.
    loop_.StopTimer();
    worker_.Join();
    // Without a finished FormCreate there is no session to clean up: no log line and no temporary
    // files are deleted here.
    if (!created_) return;
    if (state_.abortRequested) TCacheLog::Log("Update is gestopt door de gebruiker!");
    // The service client is dropped before the temporary files are deleted.
    service_.reset();
    TCacheLog::LogFmt("Verwijderen van %d tijdelijke bestanden", "FormDestroy",
                      static_cast<int>(state_.tempFiles.size()));
    while (!state_.tempFiles.empty()) {
        TUtility::DeleteFileIfExists(state_.tempFiles.front());
        state_.tempFiles.erase(state_.tempFiles.begin());
    }
    // The lockers are released in the reverse order of their creation: data, database, then
    // application.
    state_.dataLocker.reset();
    state_.dbLocker.reset();
    state_.appLocker.reset();
}

}  // namespace tresk
