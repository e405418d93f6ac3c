#include "core/session/f_Main.h"

#include "core/common/u_Utility.h"
#include "core/common/u_WinDetect.h"

namespace tresk {

Tfrm_Main::Tfrm_Main(IMainView& view, IEventLoop& loop) : view_(view), loop_(loop) {}

void Tfrm_Main::FormCreate() {
    view_.SetCaption("Tresk");
    view_.SetTitle(" Omnar - Online Updates ");
    view_.SetOSName(TWinDetect::OSName() + (TWinDetect::IsVirtualMachine() ? " (VM)" : ""));
    view_.SetCloseButton("Sluiten", true);
    view_.SetSendMailVisible(false);
}

bool Tfrm_Main::FormCloseQuery() {
    if (abort_) return true;
    return !busy_;
}

void Tfrm_Main::btn_CloseClick() {
    loop_.StopTimer();
    view_.CloseWindow();
}

void Tfrm_Main::Interrupt() {
    abort_ = true;
    view_.CloseWindow();
}

}  // namespace tresk
