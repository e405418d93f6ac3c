#include "ui/qt/MailDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tresk::qt {

TfrmMailen::TfrmMailen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmMailen");
    setWindowTitle("Omschrijving");
    edtAfzender = new QLineEdit(this);
    edtTelNr = new QLineEdit(this);
    memInput = new QPlainTextEdit(this);
    memInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next field, as in the other two edits.
    memInput->setTabChangesFocus(true);
    btnCancel = new QPushButton("Annuleren", this);
    btnSend = new QPushButton("Verzenden", this);
    // Return in a single-line edit must not send the report by surprise.
    btnCancel->setAutoDefault(false);
    btnSend->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Naam of kantoornaam:", this));
    layout->addWidget(edtAfzender);
    layout->addWidget(new QLabel("Email adres of telefoonnummer:", this));
    layout->addWidget(edtTelNr);
    layout->addWidget(new QLabel("Probleemomschrijving (optioneel):", this));
    layout->addWidget(memInput, 1);
    auto* bottom = new QHBoxLayout;
    auto* note =
        new QLabel("U dient dit scherm alleen te gebruiken in overleg met uw afnemer.", this);
    note->setWordWrap(true);
    bottom->addWidget(note, 1);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnSend);
    layout->addLayout(bottom);

    setTabOrder(edtAfzender, edtTelNr);
    setTabOrder(edtTelNr, memInput);
    setTabOrder(memInput, btnCancel);
    setTabOrder(btnCancel, btnSend);

    // QDialog already rejects on Escape; Annuleren does the same.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
    memInput->setFixedHeight(90);
    setFixedSize(420, sizeHint().height());
}

TMailInput TfrmMailen::Input() const {
    TMailInput input;
    input.confirmed = result() == QDialog::Accepted;
    if (!input.confirmed) return input;
    input.afzender = edtAfzender->text().toStdString();
    input.telNr = edtTelNr->text().toStdString();
    // Lines end in CR LF in the report, as everywhere else in it.
    input.input = memInput->toPlainText().replace('\n', "\r\n").toStdString();
    return input;
}

}  // namespace tresk::qt
