// TfrmMailen: the dialog in which the user names himself, a contact and an optional
// description before the activity list goes to the helpdesk; nothing is validated.
#pragma once

#include <QDialog>

#include "core/update/MainView.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tresk::qt {

class TfrmMailen : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMailen(QWidget* parent = nullptr);

    // The three texts; confirmed when the dialog was closed with "Verzenden".
    TMailInput Input() const;

    QLineEdit* edtAfzender = nullptr;
    QLineEdit* edtTelNr = nullptr;
    QPlainTextEdit* memInput = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSend = nullptr;
};

}  // namespace tresk::qt
