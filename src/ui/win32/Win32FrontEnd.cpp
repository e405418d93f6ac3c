/*
 * Decides whether a window front-end can run here, and runs one. The session is wired to the
 * window's callbacks, and the interrupt pipe is polled through the window's timer. The loop runs
 * until the window's close quits it, and FormDestroy runs once, either at a Windows session end or
 * after the loop.
 */
#include "ui/win32/Win32FrontEnd.h"

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/win32/ModalDialogs.h"
#include "ui/win32/Win32MainWindow.h"

namespace tresk::win32 {

bool StartedHidden() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    // wShowWindow means something only when STARTF_USESHOWWINDOW is set; otherwise the start gives
    // no request to hide.
    return (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
}

bool CanOpenWindow() {
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (!probe) return false;
    ::DestroyWindow(probe);
    return true;
}

int RunMainWindow(Win32EventLoop& loop, bool hidden) {
    Win32MainWindow window;
    Tfrm_Main main(window, loop);
    bool destroyed = false;
    window.SetCloseQuery([&] { return main.FormCloseQuery(); });
    window.SetCloseClicked([&] { main.btn_CloseClick(); });
    window.SetTitleDoubleClicked([&] { main.lbl_TitleDblClick(); });
    window.SetHeaderDoubleClicked([&] { main.HeaderDblClick(); });
    window.SetSendMailClicked([&] { main.btnSendMailClick(); });
    window.SetClosed([&loop] { loop.Quit(); });
    window.SetSessionEnded([&] {
        // The flag keeps FormDestroy to a single call: a Windows session end may run it first, and
        // then the code after Run skips it.
        if (destroyed) return;
        destroyed = true;
        main.FormDestroy();
    });

    const int interruptFd = platform::InstallInterruptPipe();
    window.SetInterruptPoll([&] {
        if (!platform::ConsumeInterrupt(interruptFd)) return;
        main.Interrupt();
        // The session is told first, then any open box or mail dialog is ended, so that its modal
        // loop returns to a session that already knows.
        CloseModalDialogs();
    });

    main.FormCreate();
    if (!hidden && !main.CreateFailed() && !main.Terminated()) window.ShowWindow();
    // A quit asked during creation (the missing folder) ends Run at once.
    loop.Run();
    window.SetInterruptPoll({});
    if (!destroyed) main.FormDestroy();
    return main.ExitStatus();
}

}  // namespace tresk::win32
