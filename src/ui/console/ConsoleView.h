// The main window on a terminal: activity lines go to standard output as they are added,
// the footer becomes a progress line, the header is printed before the first line once the
// window shows, questions get their unattended answer, and closing ends the console's loop.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/update/MainView.h"
#include "ui/console/ConsoleOutput.h"
#include "ui/console/ProgressLine.h"

namespace tresk::console {

class ConsoleView : public IMainView {
public:
    static constexpr const char* kWaitingNotice =
        "Omnar wordt momenteel vanaf een andere locatie geupdate. Een moment geduld a.u.b.";

    ConsoleView(std::FILE* out, std::function<void()> onClose)
        : output_(out), onClose_(std::move(onClose)) {}

    void SetCaption(const std::string& text) override { caption_ = text; }
    void SetTitle(const std::string& text) override { title_ = text; }
    void SetOSName(const std::string& text) override { osName_ = text; }
    void SetCustomerCode(const std::string& text) override { customerCode_ = text; }
    void SetCloseButton(const std::string&, bool) override {}
    void SetSendMailVisible(bool) override {}

    void ActivityCleared() override { output_.ActivityCleared(); }
    void ActivityAdded(const std::string& line) override {
        ShowHeader();
        output_.ActivityAdded(line);
    }
    void ActivityAppended(const std::string& text, const std::string& lastLine) override {
        ShowHeader();
        output_.ActivityAppended(text, lastLine);
    }

    void SetProgress(int64_t position, int64_t maximum) override;
    void SetPerFileVisible(bool visible) override;
    void SetPerFileProgress(int64_t position, int64_t maximum) override;
    void SetProgressText(const std::string& text) override;
    void SetETAText(const std::string& text) override;

    void SetBusyCursor(bool) override {}
    // The waiting window is one line, written when it is first shown.
    void SetWaitingWindowVisible(bool visible) override;

    TMsgResult MessageBox(const TMessageBoxRequest& request) override;
    bool IsUnattended() const override { return true; }
    // Nobody can fill in the dialog: it counts as cancelled.
    TMailInput AskMailInput() override { return {}; }

    void ShowWindow() override { visible_ = true; }
    void HideWindow() override { visible_ = false; }
    bool WindowVisible() const override { return visible_; }
    void CloseWindow() override { onClose_(); }

private:
    void ShowHeader();
    void ShowProgress();

    ConsoleOutput output_;
    std::function<void()> onClose_;
    TProgressValues progress_;
    std::string caption_, title_, osName_, customerCode_;
    bool headerShown_ = false;
    bool visible_ = false;
    bool waiting_ = false;
};

}  // namespace tresk::console
