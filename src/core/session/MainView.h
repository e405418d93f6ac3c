// What the session sees of the screen: the main window's labels, bars and buttons, and
// the close. The Qt window and the console each implement it; tests script it.
#pragma once

#include <string>

namespace tresk {

class IMainView {
public:
    virtual ~IMainView() = default;

    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetTitle(const std::string& text) = 0;                         // lbl_Title
    virtual void SetOSName(const std::string& text) = 0;                        // lblOS
    virtual void SetCustomerCode(const std::string& text) = 0;                  // lbl_CustomerCode
    virtual void SetCloseButton(const std::string& caption, bool enabled) = 0;  // btn_Close
    virtual void SetSendMailVisible(bool visible) = 0;                          // btnSendMail

    virtual void ShowWindow() = 0;
    // Asks the window to close; the front-end then asks Tfrm_Main::FormCloseQuery.
    virtual void CloseWindow() = 0;
};

}  // namespace tresk
