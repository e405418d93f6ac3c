/*
 * Runs one main window on the terminal. The view's close request and the user's interruption reach
 * the form through the loop, which runs until the form accepts a close.
 */
#include "ui/console/ConsoleFrontEnd.h"

#include "core/session/f_Main.h"
#include "ui/console/ConsoleOutput.h"
#include "ui/console/ConsoleView.h"

namespace tresk::console {

int RunMainWindow(ConsoleEventLoop& loop, bool hidden) {
    IgnoreClosedReader();
    Tfrm_Main* form = nullptr;
    loop.SetInterruptHandler([&] {
        if (form) form->Interrupt();
    });
    ConsoleView view(stdout, [&] {
        if (!form || form->FormCloseQuery()) loop.Quit();
    });
    Tfrm_Main main(view, loop);
    form = &main;
    main.FormCreate();
    if (!hidden && !main.CreateFailed() && !main.Terminated()) view.ShowWindow();
    loop.Run();
    main.FormDestroy();
    // Drops the handler before main goes out of scope, so a later interruption cannot reach the
    // destroyed form.
    loop.SetInterruptHandler({});
    return main.ExitStatus();
}

}  // namespace tresk::console
