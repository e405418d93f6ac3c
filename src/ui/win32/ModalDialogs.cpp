/*
 * Walks this thread's top-level windows and ends each visible modal dialog among them.
 */
#include "ui/win32/ModalDialogs.h"

#include "ui/win32/MailDialog.h"
#include "ui/win32/WinApi.h"

namespace tresk::win32 {

namespace {

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t found[64] = {};
    ::GetClassNameW(window, found, 64);
    return lstrcmpW(found, name) == 0;
}

BOOL CALLBACK CloseIfDialog(HWND window, LPARAM) {
    if (!::IsWindowVisible(window)) return TRUE;
    // #32770 is the standard dialog class a message box uses; ending it with 0 maps to the
    // request's safe answer.
    if (HasClass(window, L"#32770"))
        ::EndDialog(window, 0);
    else if (HasClass(window, kMailDialogClass))
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

}  // namespace

void CloseModalDialogs() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &CloseIfDialog, 0);
}

}  // namespace tresk::win32
