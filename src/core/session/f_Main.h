// Tfrm_Main: the main window's logic, free of any toolkit. For now the frame: it fills the
// header, closes on "Sluiten" and on an interruption; the session joins it later.
#pragma once

#include <atomic>
#include <string>

#include "core/session/EventLoop.h"
#include "core/session/MainView.h"

namespace tresk {

class Tfrm_Main {
public:
    static constexpr int kClientWidth = 560;
    static constexpr int kClientHeight = 388;
    static constexpr const char* kWindowClassName = "{A43374F5-32E8-4058-897E-B948691DAB1B}";

    Tfrm_Main(IMainView& view, IEventLoop& loop);

    void FormCreate();
    bool FormCloseQuery();
    void btn_CloseClick();
    // The user interrupts (SIGINT, SIGTERM, SIGHUP): the abort flag, then the close.
    void Interrupt();

    bool AbortRequested() const { return abort_; }

private:
    IMainView& view_;
    IEventLoop& loop_;
    std::atomic<bool> abort_{false};
    bool busy_ = false;
};

}  // namespace tresk
