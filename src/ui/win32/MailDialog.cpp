/*
 * Shows the mail dialog as a top-most popup with its own window class and message loop instead of
 * a dialog template. RunMailDialog registers the class, creates the window with a DialogState as
 * creation data, lays out the controls and sizes the frame around them, then disables the owner
 * and pumps messages until a button, Escape or closing the window sets done. Finish reads the
 * fields only for the send button.
 */
#include "ui/win32/MailDialog.h"

#include <string>

#include "platform/windows/WideText.h"
#include "ui/win32/WindowPlace.h"

namespace tresk::win32 {

namespace {

constexpr int kMargin = 9;
constexpr int kLabelHeight = 16;
constexpr int kEditHeight = 21;
constexpr int kMemoHeight = 90;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kRowHeight = 34;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

struct DialogState {
    bool done = false;
    TMailInput input;
};

std::string TextOf(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return platform::win::Narrow(text);
}

// Lines end in CR LF in the report, as everywhere else in it.
std::string WithCrLf(const std::string& text) {
    // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc": a lone LF gets a CR, an existing CR LF is kept.
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
        lines += text[i];
    }
    return lines;
}

// Tab and Escape in the memo go to the dialog (next field, cancel) as in the two edits;
// Return stays a new line.
LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
    // WM_GETDLGCODE with a message in lParam asks whether the memo wants that key; clearing these
    // flags for Tab and Escape lets IsDialogMessageW handle them.
    if (message == WM_GETDLGCODE && lParam) {
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key->message == WM_KEYDOWN && (key->wParam == VK_TAB || key->wParam == VK_ESCAPE))
            return ::DefSubclassProc(memo, message, wParam, lParam) &
                   ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    }
    return ::DefSubclassProc(memo, message, wParam, lParam);
}

void Finish(HWND dialog, DialogState& state, bool confirmed) {
    // Reset first, so a cancel never carries field text.
    state.input = {};
    state.input.confirmed = confirmed;
    if (confirmed) {
        state.input.afzender = TextOf(dialog, kEdtAfzender);
        state.input.telNr = TextOf(dialog, kEdtTelNr);
        state.input.input = WithCrLf(TextOf(dialog, kMemInput));
    }
    state.done = true;
}

LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state pointer given to CreateWindowExW is stored at WM_NCCREATE so later messages find
    // it; before that, state is null and messages fall to the default procedure.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(dialog, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
    // Every command returns 0, edit notifications too; IsDialogMessageW sends IDCANCEL for Escape.
    if (state && message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == kBtnSend) Finish(dialog, *state, true);
        if (id == kBtnCancel || id == IDCANCEL) Finish(dialog, *state, false);
        return 0;
    }
    // Closing from the title bar counts as a cancel without destroying the window; RunMailDialog
    // destroys it after its loop.
    if (state && message == WM_CLOSE) {
        Finish(dialog, *state, false);
        return 0;
    }
    return ::DefWindowProcW(dialog, message, wParam, lParam);
}

// The control's id travels in the menu-handle argument, as for any child window.
HWND Add(HWND dialog, const wchar_t* type, const char* text, DWORD style, RECT at, int id = 0,
         DWORD exStyle = 0) {
    HWND control = ::CreateWindowExW(
        exStyle, type, platform::win::Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, at.left,
        at.top, at.right - at.left, at.bottom - at.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT,
                   reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
}

// Stacks three label-and-edit pairs, then the notice and two buttons in one row, and returns the
// client height needed. Example: 9 + 2 x (16 + 21 + 6) + (16 + 90 + 6) + 34 + 9 = 250.
int CreateControls(HWND dialog) {
    const int right = kMailDialogWidth - kMargin;
    int y = kMargin;
    const auto field = [&](const char* label, int id, DWORD style, int height) {
        Add(dialog, L"STATIC", label, SS_LEFT | SS_NOPREFIX, {kMargin, y, right, y + kLabelHeight});
        y += kLabelHeight;
        Add(dialog, L"EDIT", "", style | WS_TABSTOP | WS_BORDER, {kMargin, y, right, y + height},
            id);
        y += height + 6;
    };
    field("Naam of kantoornaam:", kEdtAfzender, ES_AUTOHSCROLL, kEditHeight);
    field("Email adres of telefoonnummer:", kEdtTelNr, ES_AUTOHSCROLL, kEditHeight);
    field("Probleemomschrijving (optioneel):", kMemInput,
          ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, kMemoHeight);
    ::SetWindowSubclass(::GetDlgItem(dialog, kMemInput), &MemoProc, 1, 0);

    // Buttons centred in the row: (34 - 25) / 2 gives a top of y + 4.
    const int buttonTop = y + (kRowHeight - kButtonHeight) / 2;
    const int sendLeft = right - kButtonWidth;
    const int cancelLeft = sendLeft - 6 - kButtonWidth;
    Add(dialog, L"STATIC", "U dient dit scherm alleen te gebruiken in overleg met uw afnemer.",
        SS_LEFT | SS_NOPREFIX, {kMargin, y, cancelLeft - 6, y + kRowHeight});
    Add(dialog, L"BUTTON", "Annuleren", BS_PUSHBUTTON | WS_TABSTOP,
        {cancelLeft, buttonTop, cancelLeft + kButtonWidth, buttonTop + kButtonHeight}, kBtnCancel);
    Add(dialog, L"BUTTON", "Verzenden", BS_PUSHBUTTON | WS_TABSTOP,
        {sendLeft, buttonTop, right, buttonTop + kButtonHeight}, kBtnSend);
    return y + kRowHeight + kMargin;
}

}  // namespace

TMailInput RunMailDialog(HWND owner) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = &DialogProc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = kMailDialogClass;
    ::RegisterClassExW(&type);

    DialogState state;
    HWND dialog = ::CreateWindowExW(kExStyle, kMailDialogClass, L"Omschrijving", kStyle, 0, 0, 0, 0,
                                    owner, nullptr, ::GetModuleHandleW(nullptr), &state);
    const int height = CreateControls(dialog);
    const SIZE outer = OuterSize(kMailDialogWidth, height, kStyle, kExStyle);
    ::SetWindowPos(dialog, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
    CentreOnScreen(dialog);

    // Modal to the program: the owner takes no input until the dialog is gone.
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    ::ShowWindow(dialog, SW_SHOW);
    ::SetFocus(::GetDlgItem(dialog, kEdtAfzender));

    MSG message;
    while (!state.done) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW gives 0 for WM_QUIT and -1 on error; either ends the loop without Finish,
        // leaving the input unset.
        if (got == 0 || got == -1) {
            // The program is ending: the quit belongs to the loop outside the dialog.
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Tab between stops and Escape as IDCANCEL are handled here and not dispatched again.
        if (::IsDialogMessageW(dialog, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The owner is enabled before the dialog goes, so that it gets the activation back.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    ::DestroyWindow(dialog);
    return state.input;
}

}  // namespace tresk::win32
