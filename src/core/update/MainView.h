// What the session sees of the screen: the main window's labels, list, bars and buttons,
// the waiting window, message boxes and the report dialog. Each front-end implements it.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

enum class TMsgIcon { Warning, Information, Error };
enum class TMsgButtons { Ok, YesNo, RetryCancel };
enum class TMsgResult { Ok, Cancel, Yes, No, Retry };

struct TMessageBoxRequest {
    std::string caption;
    std::string text;  // lines separated by CR LF
    TMsgIcon icon = TMsgIcon::Warning;
    TMsgButtons buttons = TMsgButtons::Ok;
    TMsgResult defaultButton = TMsgResult::Ok;
    // The front-end that cannot ask anybody answers with this; it is the safe choice.
    TMsgResult unattendedAnswer = TMsgResult::Ok;
};

// The three texts of the helpdesk dialog; confirmed is false when it was cancelled.
struct TMailInput {
    bool confirmed = false;
    std::string afzender;
    std::string telNr;
    std::string input;
};

class IMainView {
public:
    virtual ~IMainView() = default;

    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetTitle(const std::string& text) = 0;                         // lbl_Title
    virtual void SetOSName(const std::string& text) = 0;                        // lblOS
    virtual void SetCustomerCode(const std::string& text) = 0;                  // lbl_CustomerCode
    virtual void SetCloseButton(const std::string& caption, bool enabled) = 0;  // btn_Close
    virtual void SetSendMailVisible(bool visible) = 0;                          // btnSendMail

    // The activity list (lb_Activity): the session keeps the lines, the view draws them.
    virtual void ActivityCleared() = 0;
    virtual void ActivityAdded(const std::string& line) = 0;
    // Text appended to the last line; lastLine is that line as it now stands.
    virtual void ActivityAppended(const std::string& text, const std::string& lastLine) = 0;

    // The footer: pbProgress, pbPerFile, lblProgress, lblETA.
    virtual void SetProgress(int64_t position, int64_t maximum) = 0;
    virtual void SetPerFileVisible(bool visible) = 0;
    virtual void SetPerFileProgress(int64_t position, int64_t maximum) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetETAText(const std::string& text) = 0;

    virtual void SetBusyCursor(bool busy) = 0;
    // TfrmUpdate: the waiting window while another updater works.
    virtual void SetWaitingWindowVisible(bool visible) = 0;

    virtual TMsgResult MessageBox(const TMessageBoxRequest& request) = 0;
    // True where nobody can answer (the console): boxes get their unattended answer, and
    // loops that would wait for a person give up after a bounded number of rounds.
    virtual bool IsUnattended() const = 0;
    // TfrmMailen, shown modally.
    virtual TMailInput AskMailInput() = 0;

    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual bool WindowVisible() const = 0;
    // Asks the window to close; the front-end then asks Tfrm_Main::FormCloseQuery.
    virtual void CloseWindow() = 0;
};

}  // namespace tresk
