// The dialogs that wait for an answer (message boxes, the mail dialog), ended from outside
// when the program is interrupted, so that no modal loop keeps the session waiting.
#pragma once

namespace tresk::win32 {

// Ends every such dialog of this thread with its escape answer: a message box ended so
// answers with its request's safe answer, the mail dialog as cancelled.
void CloseModalDialogs();

}  // namespace tresk::win32
