// The program entry: picks the front-end (Qt with a display it can open, the console
// otherwise) and hands the command line to the start-up.
#include <unistd.h>
#include <cstdlib>
#include <memory>

#include "core/app/u_Startup.h"
#include "core/common/u_Utility.h"
#include "core/database/u_QueryCache.h"
#include "platform/Interrupt.h"
#include "platform/Program.h"
#include "ui/console/ConsoleFrontEnd.h"

#ifdef TRESK_HAVE_QT
#include <QApplication>
#include <QThread>

#include "ui/qt/QtDisplayProbe.h"
#include "ui/qt/QtFrontEnd.h"
#endif

namespace {

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tresk;
    platform::SetCommandLineParams({argv + 1, argv + argc});
    // Before the running marker exists, so an interruption always finds the loop's pipe.
    platform::InstallInterruptPipe();
    // The query-cache unit marks the start of every run in the session log, first of all.
    WriteQueryCacheStartupBanner();

    StartupServices services;
#ifdef TRESK_HAVE_QT
    std::unique_ptr<QApplication> app;
    if (DisplayAvailable() && qt::CanOpenDisplay(argc, argv)) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName("Tresk");
        QApplication::setQuitOnLastWindowClosed(false);
        services.runMainWindow = qt::RunMainWindow;
        services.sleepAndHandleMessages = [](int ms) {
            QThread::msleep(static_cast<unsigned long>(ms));
            QCoreApplication::processEvents();
        };
        services.startElevatedAndWait = [](const std::string& file, const std::string& params) {
            TUtility::ShellExecuteAndWait(file, params, [] { QCoreApplication::processEvents(); });
        };
    }
#endif
    if (!services.runMainWindow) {
        services.runMainWindow = console::RunMainWindow;
        services.sleepAndHandleMessages = [](int ms) {
            ::usleep(static_cast<useconds_t>(ms) * 1000);
        };
        services.startElevatedAndWait = [](const std::string& file, const std::string& params) {
            TUtility::ShellExecuteAndWait(file, params);
        };
    }
    return RunStartup(platform::CommandLineParams(), services);
}
