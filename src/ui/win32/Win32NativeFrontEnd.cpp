// The Windows window as the program's front-end, unless the program was started hidden
// (from a script) or no window can be made; the console serves then.
#include "core/common/u_Utility.h"
#include "ui/NativeFrontEnd.h"
#include "ui/win32/Win32EventLoop.h"
#include "ui/win32/Win32FrontEnd.h"

namespace tresk::ui {

namespace {

class Win32NativeFrontEnd : public NativeFrontEnd {
public:
    explicit Win32NativeFrontEnd(StartupServices& services) {
        services.loop = &loop_;
        services.runMainWindow = [this](bool hidden) {
            return win32::RunMainWindow(loop_, hidden);
        };
        services.startElevatedAndWait = [this](const std::string& file, const std::string& params) {
            TUtility::ShellExecuteAndWait(file, params, [this] { loop_.ProcessMessages(); });
        };
    }

private:
    win32::Win32EventLoop loop_;
};

}  // namespace

std::unique_ptr<NativeFrontEnd> OpenNativeFrontEnd(StartupServices& services) {
    if (win32::StartedHidden() || !win32::CanOpenWindow()) return nullptr;
    return std::make_unique<Win32NativeFrontEnd>(services);
}

}  // namespace tresk::ui
