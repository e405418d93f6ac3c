#include "ui/win32/MessageBoxes.h"

#include "platform/windows/WideText.h"

namespace tresk::win32 {

namespace {

UINT IconStyle(TMsgIcon icon) {
    switch (icon) {
        case TMsgIcon::Warning:
            return MB_ICONWARNING;
        case TMsgIcon::Information:
            return MB_ICONINFORMATION;
        case TMsgIcon::Error:
            return MB_ICONERROR;
    }
    return 0;
}

UINT ButtonStyle(TMsgButtons buttons) {
    switch (buttons) {
        case TMsgButtons::Ok:
            return MB_OK;
        case TMsgButtons::YesNo:
            return MB_YESNO;
        case TMsgButtons::RetryCancel:
            return MB_RETRYCANCEL;
    }
    return MB_OK;
}

// The second button of each pair (No, Cancel) as the default is MB_DEFBUTTON2; any other
// default is the first.
UINT DefaultStyle(const TMessageBoxRequest& request) {
    const bool second =
        (request.buttons == TMsgButtons::YesNo && request.defaultButton == TMsgResult::No) ||
        (request.buttons == TMsgButtons::RetryCancel &&
         request.defaultButton == TMsgResult::Cancel);
    return second ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
}

// The text with CR LF line ends throughout, as a message box breaks its lines there.
std::wstring BoxText(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
        lines += text[i];
    }
    return platform::win::Widen(lines);
}

}  // namespace

UINT MessageBoxStyle(const TMessageBoxRequest& request) {
    // Task-modal without an owner: every window of the program waits for the answer.
    return IconStyle(request.icon) | ButtonStyle(request.buttons) | DefaultStyle(request) |
           MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;
}

TMsgResult ToMsgResult(int pressed, const TMessageBoxRequest& request) {
    const auto offered = [&](TMsgButtons buttons, TMsgResult answer) {
        return request.buttons == buttons ? answer : request.unattendedAnswer;
    };
    switch (pressed) {
        case IDOK:
            return offered(TMsgButtons::Ok, TMsgResult::Ok);
        case IDCANCEL:
            // Escape on a box without Cancel (Yes/No) is not an answer it offers.
            return offered(TMsgButtons::RetryCancel, TMsgResult::Cancel);
        case IDYES:
            return offered(TMsgButtons::YesNo, TMsgResult::Yes);
        case IDNO:
            return offered(TMsgButtons::YesNo, TMsgResult::No);
        case IDRETRY:
            return offered(TMsgButtons::RetryCancel, TMsgResult::Retry);
        default:
            return request.unattendedAnswer;
    }
}

TMsgResult RunMessageBox(const TMessageBoxRequest& request) {
    const std::wstring caption = platform::win::Widen(request.caption);
    const std::wstring text = BoxText(request.text);
    const int pressed =
        ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MessageBoxStyle(request));
    return ToMsgResult(pressed, request);
}

}  // namespace tresk::win32
