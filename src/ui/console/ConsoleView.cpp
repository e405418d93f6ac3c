#include "ui/console/ConsoleView.h"

#include "ui/console/UnattendedAnswers.h"

namespace tresk::console {

// The window may show before the session has filled its header; the header's values are
// known once the session writes, so it goes out just before the first thing written.
void ConsoleView::ShowHeader() {
    if (!visible_ || headerShown_) return;
    headerShown_ = true;
    output_.WriteLine(title_);
    std::string facts = osName_;
    if (!facts.empty() && !customerCode_.empty()) facts += "  ";
    facts += customerCode_;
    if (!facts.empty()) output_.WriteLine(facts);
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
    if (!output_.IsTerminal()) return;
    const std::string line = ProgressLine(progress_, output_.ProgressWidth());
    if (!line.empty()) ShowHeader();
    output_.ShowProgress(line);
}

void ConsoleView::SetWaitingWindowVisible(bool visible) {
    if (visible && !waiting_) {
        ShowHeader();
        output_.WriteLine(kWaitingNotice);
    }
    waiting_ = visible;
}

TMsgResult ConsoleView::MessageBox(const TMessageBoxRequest& request) {
    return AnswerUnattended(request);
}

}  // namespace tresk::console
