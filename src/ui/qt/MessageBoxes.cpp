/*
 * Shows a message request as a QMessageBox. MakeMessageBox maps the caption, text, icon, buttons
 * and default button onto the box. RunMessageBox shows the box application-modal and converts the
 * pressed button back into a result. ToStandardButton and ToMsgResult are the two directions of
 * the mapping between results and buttons.
 */
#include "ui/qt/MessageBoxes.h"

#include <QAbstractButton>

namespace tresk::qt {

namespace {

QMessageBox::Icon ToIcon(TMsgIcon icon) {
    switch (icon) {
        case TMsgIcon::Warning:
            return QMessageBox::Warning;
        case TMsgIcon::Information:
            return QMessageBox::Information;
        case TMsgIcon::Error:
            return QMessageBox::Critical;
    }
    // A value outside the three listed icons shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToButtons(TMsgButtons buttons) {
    switch (buttons) {
        case TMsgButtons::Ok:
            return QMessageBox::Ok;
        case TMsgButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case TMsgButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // An unlisted button set falls back to a single OK button.
    return QMessageBox::Ok;
}

}  // namespace

QMessageBox::StandardButton ToStandardButton(TMsgResult result) {
    switch (result) {
        case TMsgResult::Ok:
            return QMessageBox::Ok;
        case TMsgResult::Cancel:
            return QMessageBox::Cancel;
        case TMsgResult::Yes:
            return QMessageBox::Yes;
        case TMsgResult::No:
            return QMessageBox::No;
        case TMsgResult::Retry:
            return QMessageBox::Retry;
    }
    // A value outside the five listed results gives NoButton.
    return QMessageBox::NoButton;
}

TMsgResult ToMsgResult(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return TMsgResult::Yes;
        case QMessageBox::No:
            return TMsgResult::No;
        case QMessageBox::Retry:
            return TMsgResult::Retry;
        case QMessageBox::Cancel:
            return TMsgResult::Cancel;
        default:
            // Any other button reads as Ok.
            return TMsgResult::Ok;
    }
}

std::unique_ptr<QMessageBox> MakeMessageBox(const TMessageBoxRequest& request, QWidget* parent) {
    // The unique_ptr owns the box, and deleting a QObject removes it from its parent, so the box
    // is destroyed when the caller's pointer goes.
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(request.caption));
    // Plain text: a "<" in a message must never turn it into markup.
    box->setTextFormat(Qt::PlainText);
    // CR LF line ends become LF, so no stray CR shows in the text.
    box->setText(QString::fromStdString(request.text).replace("\r\n", "\n"));
    box->setIcon(ToIcon(request.icon));
    box->setStandardButtons(ToButtons(request.buttons));
    box->setDefaultButton(ToStandardButton(request.defaultButton));
    return box;
}

TMsgResult RunMessageBox(const TMessageBoxRequest& request, QWidget* parent) {
    const auto box = MakeMessageBox(request, parent);
    box->setWindowModality(Qt::ApplicationModal);
    // The box is shown, raised and activated before exec so that it comes to the front over the
    // application's other windows.
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
    // Closing the box counts as its escape button (No, Cancel, OK); without one, the safe
    // answer.
    QAbstractButton* clicked = box->clickedButton();
    if (clicked == nullptr) return request.unattendedAnswer;
    return ToMsgResult(box->standardButton(clicked));
}

}  // namespace tresk::qt
