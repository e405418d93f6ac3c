#include "ui/console/ConsoleView.h"

#include "ui/console/UnattendedAnswers.h"

namespace tresk::console {

void ConsoleView::ShowWindow() {
    visible_ = true;
    if (headerShown_) return;
    headerShown_ = true;
    output_.WriteLine(title_);
    output_.WriteLine(osName_ + "  " + customerCode_);
}

void ConsoleView::SetProgress(int64_t position, int64_t maximum) {
    progress_.position = position;
    progress_.maximum = maximum;
    ShowProgress();
}

void ConsoleView::SetPerFileVisible(bool visible) {
    progress_.perFileVisible = visible;
    ShowProgress();
}

void ConsoleView::SetPerFileProgress(int64_t position, int64_t maximum) {
    progress_.perFilePosition = position;
    progress_.perFileMaximum = maximum;
    ShowProgress();
}

void ConsoleView::SetProgressText(const std::string& text) {
    progress_.text = text;
    ShowProgress();
}

void ConsoleView::SetETAText(const std::string& text) {
    progress_.eta = text;
    ShowProgress();
}

void ConsoleView::ShowProgress() {
    if (output_.IsTerminal())
        output_.ShowProgress(ProgressLine(progress_, output_.ProgressWidth()));
}

void ConsoleView::SetWaitingWindowVisible(bool visible) {
    if (visible && !waiting_) output_.WriteLine(kWaitingNotice);
    waiting_ = visible;
}

TMsgResult ConsoleView::MessageBox(const TMessageBoxRequest& request) {
    return AnswerUnattended(request);
}

}  // namespace tresk::console
