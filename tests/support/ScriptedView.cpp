/*
 * Implements the main view interface for tests by storing each call's arguments in public fields
 * and counters that tests read and set directly. Questions are answered from queues the test
 * fills: message boxes from answers, mail dialogs from mailInputs, and closing from closeQuery.
 */
#include "support/ScriptedView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/update/ActivityList.h"

namespace tresk::test {

// Replaces the last line with the appended version, making one first if the list is empty.
void ScriptedView::ActivityAppended(const std::string&, const std::string& lastLine) {
    if (lines.empty()) lines.emplace_back();
    lines.back() = lastLine;
}

void ScriptedView::SetWaitingWindowVisible(bool visible_) {
    // Counts only hidden-to-visible changes, so repeated shows count once.
    if (visible_ && !waitingVisible) ++waitingShown;
    waitingVisible = visible_;
}

TMsgResult ScriptedView::MessageBox(const TMessageBoxRequest& request) {
    boxes.push_back(request);
    if (answers.empty()) {
        // ADD_FAILURE marks the test failed but lets the session continue with the unattended
        // answer.
        ADD_FAILURE() << "unscripted message box: " << request.caption << ": " << request.text;
        return request.unattendedAnswer;
    }
    const TMsgResult answer = answers.front();
    answers.pop_front();
    return answer;
}

TMailInput ScriptedView::AskMailInput() {
    ++mailDialogs;
    // With no scripted input the dialog returns a default-constructed TMailInput.
    if (mailInputs.empty()) return {};
    TMailInput input = mailInputs.front();
    mailInputs.pop_front();
    return input;
}

void ScriptedView::CloseWindow() {
    // Every request is counted, even after the window has closed.
    ++closeRequests;
    if (closed) return;
    // Without a closeQuery the close is always allowed.
    if (!closeQuery || closeQuery()) {
        closed = true;
        visible = false;
    }
}

std::vector<std::string> ScriptedView::Texts() const {
    std::vector<std::string> texts;
    for (const std::string& line : lines) texts.push_back(TActivityList::LineText(line));
    return texts;
}

bool ScriptedView::HasText(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace tresk::test
