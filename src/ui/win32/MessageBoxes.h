// The session's message boxes on Windows: a request becomes a MessageBoxW with its caption,
// text, icon, buttons and default button, modal to the whole program, and the button its answer.
#pragma once

#include "core/update/MainView.h"
#include "ui/win32/WinApi.h"

namespace tresk::win32 {

// The MessageBoxW style of a request: icon, buttons, the default's position, task-modal
// and in front of the other windows.
UINT MessageBoxStyle(const TMessageBoxRequest& request);
// The answer for what MessageBoxW returned; a box ended without one of its buttons (0, as
// the program ends it on an interruption) gives the request's safe answer.
TMsgResult ToMsgResult(int pressed, const TMessageBoxRequest& request);

// Shows the box and waits for the answer; the window's own messages keep coming meanwhile.
TMsgResult RunMessageBox(const TMessageBoxRequest& request);

}  // namespace tresk::win32
