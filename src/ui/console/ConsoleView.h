// The main window on a terminal: the header is printed when the window would show, and
// closing ends the console's event loop.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/session/MainView.h"

namespace tresk::console {

class ConsoleView : public IMainView {
public:
    ConsoleView(std::FILE* out, std::function<void()> onClose)
        : out_(out), onClose_(std::move(onClose)) {}

    void SetCaption(const std::string& text) override { caption_ = text; }
    void SetTitle(const std::string& text) override { title_ = text; }
    void SetOSName(const std::string& text) override { osName_ = text; }
    void SetCustomerCode(const std::string& text) override { customerCode_ = text; }
    void SetCloseButton(const std::string&, bool) override {}
    void SetSendMailVisible(bool) override {}
    void ShowWindow() override;
    void CloseWindow() override { onClose_(); }

private:
    std::FILE* out_;
    std::function<void()> onClose_;
    std::string caption_, title_, osName_, customerCode_;
    bool shown_ = false;
};

}  // namespace tresk::console
