#include "ui/console/ConsoleFrontEnd.h"

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/console/ConsoleEventLoop.h"
#include "ui/console/ConsoleOutput.h"
#include "ui/console/ConsoleView.h"

namespace tresk::console {

void RunMainWindow(bool hidden) {
    IgnoreClosedReader();
    Tfrm_Main* form = nullptr;
    ConsoleEventLoop loop(platform::InstallInterruptPipe(), [&] {
        if (form) form->Interrupt();
    });
    ConsoleView view(stdout, [&] {
        if (!form || form->FormCloseQuery()) loop.Quit();
    });
    Tfrm_Main main(view, loop);
    form = &main;
    main.FormCreate();
    if (!hidden) view.ShowWindow();
    loop.Run();
}

}  // namespace tresk::console
