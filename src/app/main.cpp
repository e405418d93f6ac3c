// The program entry: picks the front-end (Qt with a display it can open, the Windows window
// where one can be made unless started hidden, the console otherwise) and hands the command
// line to the start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/app/u_Startup.h"
#include "core/common/u_Utility.h"
#include "core/database/u_QueryCache.h"
#include "platform/Interrupt.h"
#include "platform/Program.h"
#include "ui/NativeFrontEnd.h"
#include "ui/console/ConsoleEventLoop.h"
#include "ui/console/ConsoleFrontEnd.h"

#ifdef TRESK_HAVE_QT
#include <QApplication>

#include "ui/qt/QtDisplayProbe.h"
#include "ui/qt/QtEventLoop.h"
#include "ui/qt/QtFrontEnd.h"
#endif

namespace {

#ifdef TRESK_HAVE_QT
// Only the Qt front-end needs a display; without Qt there is nothing to ask.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
#endif

constexpr const char* kUsage =
    "Usage: tresk [/noupdate] [PARAMETER]\n"
    "Brings this installation of the suite up to date from its update service.\n"
    "Any parameter starts the window hidden until the session shows it; /noupdate (any\n"
    "letter case), or a file NoUpdate.txt beside the program, skips the session.\n"
    "Without a display the session runs on the terminal and answers its own questions.\n"
    "\n"
    "Exit status: 0 up to date (no update, updated, skipped or interrupted), 2 the start\n"
    "failed, 3 the update did not complete, 4 no update definitions could be fetched,\n"
    "5 cancelled because the suite was still running.\n";

// --help and --version answer without a session, a marker or a log line.
bool AnswersAlone(int argc, char** argv, int& exitCode) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("tresk %s\n", TRESK_VERSION);
    } else {
        return false;
    }
    exitCode = 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tresk;
    int exitCode = 0;
    if (AnswersAlone(argc, argv, exitCode)) return exitCode;
    platform::SetCommandLineParams(platform::ProgramArguments(argc, argv));
    // Before the running marker exists, so an interruption always finds the loop's pipe.
    const int interruptFd = platform::InstallInterruptPipe();
    // The query-cache unit marks the start of every run in the session log, first of all.
    WriteQueryCacheStartupBanner();

    StartupServices services;
#ifdef TRESK_HAVE_QT
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qt::QtEventLoop> qtLoop;
    if (DisplayAvailable() && qt::CanOpenDisplay(argc, argv)) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName("Tresk");
        QApplication::setQuitOnLastWindowClosed(false);
        qtLoop = std::make_unique<qt::QtEventLoop>();
        services.loop = qtLoop.get();
        services.runMainWindow = [&qtLoop](bool hidden) {
            return qt::RunMainWindow(*qtLoop, hidden);
        };
        services.startElevatedAndWait = [](const std::string& file, const std::string& params) {
            TUtility::ShellExecuteAndWait(file, params, [] { QCoreApplication::processEvents(); });
        };
    }
#endif
    std::unique_ptr<ui::NativeFrontEnd> native;
    if (!services.runMainWindow) native = ui::OpenNativeFrontEnd(services);
    console::ConsoleEventLoop consoleLoop(interruptFd);
    if (!services.runMainWindow) {
        services.loop = &consoleLoop;
        services.runMainWindow = [&consoleLoop](bool hidden) {
            return console::RunMainWindow(consoleLoop, hidden);
        };
        services.startElevatedAndWait = [](const std::string& file, const std::string& params) {
            TUtility::ShellExecuteAndWait(file, params);
        };
    }
    return RunStartup(platform::CommandLineParams(), services);
}
