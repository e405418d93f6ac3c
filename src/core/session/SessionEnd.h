// How a session of the main window ended, and what each ending means for the close: the
// seconds before the window closes itself, whether closing asks to repeat, the exit status.
#pragma once

namespace tresk {

// The process's exit status: how the last session ended.
enum TExitStatus : int {
    soUpToDate = 0,  // no update, update completed, skipped or interrupted by the user
    soStartFailed = 2,
    soRunIncomplete = 3,
    soNoDefinitions = 4,
    soProductRunning = 5,
};

enum class TSessionEnd {
    Open,            // no session has ended yet
    Skipped,         // NoUpdate: the window ends without a session
    StartFailed,     // a folder is missing: no session can start
    NoUpdate,        // the installation is up to date
    RunCompleted,    // the update run completed
    RunIncomplete,   // the update run did not complete
    ProductRunning,  // the user cancelled because the suite still ran
    NoDefinitions,   // no usable definitions were fetched
    Fatal,           // an exception ended the session before it knew its outcome
    ProxyTestDone,
    ProxyTestFailed,
    Interrupted,  // the user interrupted, in whatever way
};

struct TSessionEndRule {
    // Seconds of the close countdown; 0: the window closes at once. Where nobody can answer
    // (the console), a countdown that only waits for a person to repeat is left out.
    int closeDelay;
    int unattendedCloseDelay;
    bool closesUnasked;  // closing does not ask whether to repeat
    TExitStatus exitStatus;
};

const TSessionEndRule& RuleOf(TSessionEnd end);

}  // namespace tresk
