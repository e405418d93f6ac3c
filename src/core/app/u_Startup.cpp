/*
 * Runs the program's start-up around two marker files beside the executable. On Vista, when no
 * elevation marker exists yet, this process writes that marker, starts its own program file
 * elevated and waits; the elevated copy then finds the marker and runs normally. Everywhere else
 * the main window runs between writing and deleting the running marker. All waits go through the
 * front-end's event loop.
 */
#include "core/app/u_Startup.h"

#include <cstdio>

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/common/u_WinDetect.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

// Sleeps first and then drains the front-end's queue, so the window stays responsive while the
// start-up waits.
void SleepAndHandleMessages(const StartupServices& services, int ms) {
    services.loop->Sleep(ms);
    services.loop->ProcessMessages();
}

int RunAsElevationParent(const std::vector<std::string>& params, const StartupServices& services) {
    const std::string elevationMarker = TUtility::ExeDir() + kElevationMarker;
    const std::string runningMarker = TUtility::ExeDir() + kRunningMarker;
    try {
        TUtility::SaveTextFile(elevationMarker, "@", false);
        TDebug::Log("Restarting Tresk with elevated permissions for Vista");
        // Only the first parameter is passed on to the elevated copy; an empty list passes an
        // empty text.
        services.startElevatedAndWait(TUtility::ExeDir() + ExtractFileName(TUtility::ExeFileName()),
                                      params.empty() ? "" : params.front());
        if (FileExists(runningMarker)) {
            TDebug::Log("Lockflag still exists");
            int polls = 0;
            // With kStaleMarkerPolls at 40, this is at most 40 sleeps of 250 ms, about 10 s, even
            // when the elevated copy left its running marker behind.
            while (FileExists(runningMarker) && polls++ < kStaleMarkerPolls) {
                SleepAndHandleMessages(services, 250);
            }
            TDebug::Log(FileExists(runningMarker) ? "Lockflag left behind, not waiting any longer"
                                                  : "Lockflag removed");
        }
        TDebug::Log("Finished");
    } catch (const std::exception& e) {
        TDebug::LogFmt("Elevated restart failed: %s", "", e.what());
    } catch (...) {
        TDebug::Log("Elevated restart failed");
    }
    // Reached after success and after either catch, so the elevation marker is removed on every
    // path and a later start takes the elevated route again.
    SleepAndHandleMessages(services, 250);
    TUtility::DeleteFileIfExists(elevationMarker);
    return 0;
}

int RunNormally(bool hidden, const StartupServices& services) {
    const std::string runningMarker = TUtility::ExeDir() + kRunningMarker;
    try {
        // If the marker cannot be written, the run ends with 1 before any window is made.
        TUtility::SaveTextFile(runningMarker, "@", false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tresk: %s\n", e.what());
        TUtility::DeleteFileIfExists(runningMarker);
        return 1;
    }
    int exitCode = 0;
    try {
        TDebug::Log("Tresk started in normal mode");
        if (TWinDetect::HasAdminRights()) TDebug::Log("Current user has admin privileges");
        exitCode = services.runMainWindow(hidden);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tresk: %s\n", e.what());
        exitCode = 1;
    } catch (...) {
        std::fprintf(stderr, "Tresk: unknown error\n");
        exitCode = 1;
    }
    // Runs after either catch, so the marker goes whether the window returned or threw.
    TUtility::DeleteFileIfExists(runningMarker);
    return exitCode;
}

}  // namespace

int RunStartup(const std::vector<std::string>& params, const StartupServices& services) {
    TDebug::Log("Tresk started");
    // Any parameter at all starts the window hidden.
    const bool hidden = !params.empty();
    if (TWinDetect::IsVista() && !FileExists(TUtility::ExeDir() + kElevationMarker)) {
        return RunAsElevationParent(params, services);
    }
    return RunNormally(hidden, services);
}

}  // namespace tresk
