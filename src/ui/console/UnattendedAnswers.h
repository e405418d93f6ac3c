// Message boxes where nobody can answer: each gets its safe answer at once, and the
// session log records the question with that answer, so support can see what was decided.
#pragma once

#include <string>

#include "core/update/MainView.h"

namespace tresk::console {

// The caption of the button, as the user would have pressed it.
std::string ButtonCaption(TMsgResult result);
// The session log's line: the caption, the text on one line, the answer.
std::string UnattendedLogLine(const TMessageBoxRequest& request);
// Logs the question and returns its unattended answer.
TMsgResult AnswerUnattended(const TMessageBoxRequest& request);

}  // namespace tresk::console
