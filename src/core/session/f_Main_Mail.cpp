// The helpdesk report: what the window shows, with the user's name and contact, sent to
// the update service.
#include "core/common/u_Utility.h"
#include "core/common/u_WinDetect.h"
#include "core/service/u_TreskInterface.h"
#include "core/session/f_Main.h"

namespace tresk {

namespace {

// Shows the view again when it goes out of scope, so the hidden window returns on every way out of
// btnSendMailClick: the early return after a declined dialog as well as an exception.
class ShowAgain {
public:
    explicit ShowAgain(IMainView& view) : view_(view) {}
    ~ShowAgain() { view_.ShowWindow(); }
    ShowAgain(const ShowAgain&) = delete;
    ShowAgain& operator=(const ShowAgain&) = delete;

private:
    IMainView& view_;
};

}  // namespace

void Tfrm_Main::btnSendMailClick() {
    try {
        view_.HideWindow();
        ShowAgain guard(view_);
        const TMailInput input = view_.AskMailInput();
        if (!input.confirmed) return;
        // The send button goes before anything is sent, and pending messages are handled so that
        // the change is drawn before the service is called.
        view_.SetSendMailVisible(false);
        loop_.ProcessMessages();

        const std::string extra =
            "Systeem: \r\nOperating systeem: " + TWinDetect::OSName() +
            "\r\nType: " + TWinDetect::NTVariantName() +
            "\r\nProgram Files: " + TUtility::SpecialFolder(TSpecialFolder::sfProgramFiles);
        // An unreadable version leaves this text empty; the report is sent without it.
        std::string version;
        try {
            version = TUtility::FileVersionInfo(TUtility::ExeFileName());
        } catch (const std::exception&) {
        }
        const std::string message = "Tresk versie: " + version + "\r\n\r\nNaam: " + input.afzender +
                                    "\r\nEmail of telnr: " + input.telNr + "\r\n\r\n" + input.input;
        const std::string log = state_.activity.Text();
        const std::string code = GetCustomerCode();
        // GetWebService connects first when there is no client yet.
        GetWebService()->MailTheLog(code, message, log, extra);
    } catch (const std::exception& e) {
        AppException(e);
    }
}

}  // namespace tresk
