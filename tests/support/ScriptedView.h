// A main view for tests: records what the session shows and answers its questions from a
// script, so a whole session runs without a screen or a person.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/update/MainView.h"

namespace tresk::test {

class ScriptedView : public IMainView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetOSName(const std::string& text) override { osName = text; }
    void SetCustomerCode(const std::string& text) override { customerCode = text; }
    void SetCloseButton(const std::string& caption_, bool enabled) override {
        closeCaption = caption_;
        closeEnabled = enabled;
        closeCaptions.push_back(caption_);
    }
    void SetSendMailVisible(bool visible) override { sendMailVisible = visible; }

    void ActivityCleared() override { lines.clear(); }
    void ActivityAdded(const std::string& line) override {
        lines.push_back(line);
        if (onActivity) onActivity(line);
    }
    void ActivityAppended(const std::string&, const std::string& lastLine) override;

    void SetProgress(int64_t position, int64_t maximum) override {
        progress = position;
        progressMax = maximum;
    }
    void SetPerFileVisible(bool visible) override { perFileVisible = visible; }
    void SetPerFileProgress(int64_t position, int64_t maximum) override {
        perFile = position;
        perFileMax = maximum;
    }
    void SetProgressText(const std::string& text) override {
        progressTexts.push_back(text);
        if (onProgressText) onProgressText();
    }
    void SetETAText(const std::string& text) override { etaTexts.push_back(text); }
    void SetBusyCursor(bool busy_) override { busyCursor = busy_; }
    void SetWaitingWindowVisible(bool visible) override;

    // Answers from `answers` in order; without a scripted answer the test fails and the
    // box gets its unattended answer.
    TMsgResult MessageBox(const TMessageBoxRequest& request) override;
    TMailInput AskMailInput() override;
    bool IsUnattended() const override { return unattended; }

    void ShowWindow() override {
        visible = true;
        ++showCount;
    }
    void HideWindow() override { visible = false; }
    bool WindowVisible() const override { return visible; }
    // Asks closeQuery as a window does; closed becomes true when it allows.
    void CloseWindow() override;

    // The texts of the lines, without their time stamps.
    std::vector<std::string> Texts() const;
    bool HasText(const std::string& text) const;

    std::function<bool()> closeQuery;
    // Runs after each progress text, e.g. to let time pass on a manual clock.
    std::function<void()> onProgressText;
    // Runs after each added line, e.g. to change the installation at that point.
    std::function<void(const std::string& line)> onActivity;
    std::deque<TMsgResult> answers;
    std::vector<TMessageBoxRequest> boxes;
    std::deque<TMailInput> mailInputs;
    int mailDialogs = 0;
    bool unattended = false;

    std::string caption, title, osName, customerCode, closeCaption;
    std::vector<std::string> closeCaptions;
    bool closeEnabled = false;
    bool sendMailVisible = false;
    std::vector<std::string> lines;
    int64_t progress = 0, progressMax = 0, perFile = 0, perFileMax = 0;
    bool perFileVisible = false;
    std::vector<std::string> progressTexts, etaTexts;
    bool busyCursor = false;
    bool waitingVisible = false;
    int waitingShown = 0;
    bool visible = false;
    int showCount = 0;
    int closeRequests = 0;
    bool closed = false;
};

}  // namespace tresk::test
