#include "ui/win32/Win32FrontEnd.h"

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/win32/MailDialog.h"
#include "ui/win32/Win32MainWindow.h"

namespace tresk::win32 {

namespace {

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t found[64] = {};
    ::GetClassNameW(window, found, 64);
    return lstrcmpW(found, name) == 0;
}

BOOL CALLBACK CloseIfDialog(HWND window, LPARAM) {
    if (!::IsWindowVisible(window)) return TRUE;
    // A message box ended without a button answers with its request's safe answer.
    if (HasClass(window, L"#32770"))
        ::EndDialog(window, 0);
    else if (HasClass(window, kMailDialogClass))
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

}  // namespace

bool StartedHidden() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
}

void CloseModalDialogs() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &CloseIfDialog, 0);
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
        if (destroyed) return;
        destroyed = true;
        main.FormDestroy();
    });

    const int interruptFd = platform::InstallInterruptPipe();
    window.SetInterruptPoll([&] {
        if (!platform::ConsumeInterrupt(interruptFd)) return;
        main.Interrupt();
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
