#include "ui/qt/QtMainWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/session/f_Main.h"

namespace tresk::qt {

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, const QString& style, Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QWidget* MakeHeader(QtMainWindow* window) {
    auto* panel = new QWidget(window);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(45);
    panel->setStyleSheet("#Panel1 { background: black; border-bottom: 1px solid gray; }");
    const QString small = "color: silver; font-family: Verdana; font-size: 11px;";
    window->lbl_Title =
        MakeLabel(panel, " Omnar - Online Updates ",
                  "color: white; font-family: Verdana; font-size: 15px; font-weight: bold;",
                  Qt::AlignHCenter);
    window->lblOS = MakeLabel(panel, "", small, Qt::AlignLeft);
    window->lbl_CustomerCode = MakeLabel(panel, "", small, Qt::AlignRight);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    layout->addWidget(window->lbl_Title);
    auto* row = new QHBoxLayout;
    row->addWidget(window->lblOS);
    row->addWidget(window->lbl_CustomerCode);
    layout->addLayout(row);
    return panel;
}

QWidget* MakeFooter(QtMainWindow* window) {
    auto* panel = new QWidget(window);
    panel->setObjectName("Panel2");
    panel->setFixedHeight(80);
    panel->setStyleSheet("#Panel2 { background: black; } QLabel { color: silver; }");
    window->pbProgress = new QProgressBar(panel);
    window->pbProgress->setFixedHeight(18);
    window->pbProgress->setTextVisible(false);
    window->pbPerFile = new QProgressBar(panel);
    window->pbPerFile->setTextVisible(false);
    window->pbPerFile->setVisible(false);
    window->lblProgress = MakeLabel(panel, "", "", Qt::AlignLeft);
    window->lblETA = MakeLabel(panel, "", "", Qt::AlignRight);
    window->btnSendMail = new QPushButton("Versturen", panel);
    window->btnSendMail->setToolTip("De bovenstaande meldingen doorsturen naar de helpdesk");
    window->btnSendMail->setVisible(false);
    window->btn_Close = new QPushButton("Sluiten", panel);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(window->pbProgress);
    layout->addWidget(window->pbPerFile);
    auto* row = new QHBoxLayout;
    row->addWidget(window->lblProgress, 1);
    row->addWidget(window->lblETA, 1);
    row->addWidget(window->btnSendMail);
    row->addWidget(window->btn_Close);
    layout->addLayout(row);
    return panel;
}

}  // namespace

QtMainWindow::QtMainWindow() {
    setWindowTitle("Tresk");
    setObjectName("frm_Main");
    setStyleSheet("#frm_Main { background: black; }");
    setAttribute(Qt::WA_StyledBackground);
    resize(Tfrm_Main::kClientWidth, Tfrm_Main::kClientHeight);

    lb_Activity = new QListWidget(this);
    lb_Activity->setStyleSheet("QListWidget { background: black; color: white; border: none; }");
    lb_Activity->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeHeader(this));
    layout->addWidget(lb_Activity, 1);
    layout->addWidget(MakeFooter(this));

    connect(btn_Close, &QPushButton::clicked, this, [this] {
        if (closeClicked_) closeClicked_();
    });
}

void QtMainWindow::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}
void QtMainWindow::SetTitle(const std::string& text) {
    lbl_Title->setText(QString::fromStdString(text));
}
void QtMainWindow::SetOSName(const std::string& text) {
    lblOS->setText(QString::fromStdString(text));
}
void QtMainWindow::SetCustomerCode(const std::string& text) {
    lbl_CustomerCode->setText(QString::fromStdString(text));
}

void QtMainWindow::SetCloseButton(const std::string& caption, bool enabled) {
    btn_Close->setText(QString::fromStdString(caption));
    btn_Close->setEnabled(enabled);
}

void QtMainWindow::SetSendMailVisible(bool visible) {
    btnSendMail->setVisible(visible);
}

void QtMainWindow::ShowWindow() {
    show();
    raise();
}

void QtMainWindow::CloseWindow() {
    close();
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    if (closeQuery_ && !closeQuery_()) {
        event->ignore();
        return;
    }
    event->accept();
    if (closed_) closed_();
}

}  // namespace tresk::qt
