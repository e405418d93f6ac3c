// The session's message boxes on a desktop: a request becomes a QMessageBox with its
// caption, text, icon, buttons and default button, and the pressed button its answer.
#pragma once

#include <QMessageBox>
#include <memory>

#include "core/update/MainView.h"

namespace tresk::qt {

std::unique_ptr<QMessageBox> MakeMessageBox(const TMessageBoxRequest& request,
                                            QWidget* parent = nullptr);
QMessageBox::StandardButton ToStandardButton(TMsgResult result);
TMsgResult ToMsgResult(QMessageBox::StandardButton button);

// Shows the box modally, in front of the other windows, and returns the answer.
TMsgResult RunMessageBox(const TMessageBoxRequest& request, QWidget* parent = nullptr);

}  // namespace tresk::qt
