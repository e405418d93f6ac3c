// TfrmMailen on Windows: the dialog in which the user names himself, a contact and an
// optional description before the activity list goes to the helpdesk; nothing is validated.
#pragma once

#include "core/update/MainView.h"
#include "ui/win32/WinApi.h"

namespace tresk::win32 {

constexpr const wchar_t* kMailDialogClass = L"TfrmMailen";
// The controls' identifiers, in tab order.
enum MailDialogControl : int {
    kEdtAfzender = 201,
    kEdtTelNr = 202,
    kMemInput = 203,
    kBtnCancel = 204,  // not IDCANCEL: Escape reaches the dialog as IDCANCEL on its own
    kBtnSend = 205,    // not IDOK: Return in a line must not send the report by surprise
};
constexpr int kMailDialogWidth = 420;

// Shows the dialog modally over owner (which may be null) and returns the three texts;
// confirmed when it was closed with "Verzenden". The memo's lines end in CR LF.
TMailInput RunMailDialog(HWND owner);

}  // namespace tresk::win32
