/*
 * Builds the desktop main window: the constructor stacks a fixed-height header, the activity list
 * and a fixed-height footer, then routes label double clicks through the event filter and button
 * clicks to callbacks set from outside. The IMainView methods turn the session's UTF-8 strings and
 * 64-bit counts into widget text, bar positions and window state. Closing goes through closeEvent,
 * which asks the close query before reporting the close. The busy cursor and the waiting window
 * keep their own state, so repeating a call changes nothing.
 */
#include "ui/qt/QtMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <climits>

#include "core/session/f_Main.h"
#include "ui/qt/ActivityListView.h"
#include "ui/qt/MailDialog.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/UpdateWaitWindow.h"

namespace tresk::qt {

namespace {

const QColor kSilver(192, 192, 192);
constexpr int kHeaderHeight = 45;
constexpr int kFooterHeight = 80;
constexpr int kBarHeight = 18;

QFont Verdana(int pixelSize, bool bold = false) {
    QFont font("Verdana");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// autoFillBackground is needed, or a child widget's Window colour is never painted.
void SetColours(QWidget& widget, const QColor& background, const QColor& text) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, text);
    widget.setPalette(colours);
    widget.setAutoFillBackground(true);
}

// Plain text, so session text with angle brackets is shown as typed and never read as rich text;
// vertical centring is added to the asked horizontal alignment.
QLabel* MakeLabel(QWidget* parent, const char* name, const QFont& font, const QColor& colour,
                  Qt::Alignment align) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts empty through SetProgressBar's no-maximum case.
QProgressBar* MakeBar(QWidget* parent, const char* name) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(kBarHeight);
    bar->setTextVisible(false);
    // A dark groove: a white one would outshine the black window.
    QPalette colours = bar->palette();
    colours.setColor(QPalette::Base, QColor(40, 40, 40));
    colours.setColor(QPalette::Window, QColor(40, 40, 40));
    bar->setPalette(colours);
    SetProgressBar(*bar, 0, 0);
    return bar;
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// A bar's range is an int, so a larger maximum and the position shift right together until the
// maximum fits, keeping their ratio. Example: 5,000,000,000 still exceeds INT_MAX after one shift
// (2,500,000,000) and fits after two (1,250,000,000); a position of 2,500,000,000 becomes
// 625,000,000, half the bar.
void SetProgressBar(QProgressBar& bar, int64_t position, int64_t maximum) {
    // Zero or negative maximum: range 0 to 1 at 0, an empty bar, since a range of 0 to 0 would
    // make Qt show a busy indicator instead.
    if (maximum <= 0) {
        bar.setRange(0, 1);
        bar.setValue(0);
        return;
    }
    int shift = 0;
    while ((maximum >> shift) > INT_MAX) ++shift;
    const int64_t clamped = std::clamp<int64_t>(position, 0, maximum);
    bar.setRange(0, static_cast<int>(maximum >> shift));
    bar.setValue(static_cast<int>(clamped >> shift));
}

// Falls back to the primary screen and does nothing with none; available geometry leaves out task
// bars.
void CentreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window.move(screen->availableGeometry().center() - window.rect().center());
}

QtMainWindow::QtMainWindow() {
    setWindowTitle("Tresk");
    setObjectName("frm_Main");
    SetColours(*this, Qt::black, kSilver);
    resize(Tfrm_Main::kClientWidth, Tfrm_Main::kClientHeight);

    lb_Activity = new ActivityListView(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeHeader());
    // Stretch factor 1: only the list grows when the window is resized.
    layout->addWidget(lb_Activity, 1);
    layout->addWidget(MakeFooter());

    // These three labels pass their events through eventFilter, which turns double clicks into the
    // title or header callbacks.
    for (QLabel* label : {lbl_Title, lblOS, lbl_CustomerCode}) label->installEventFilter(this);
    connect(btn_Close, &QPushButton::clicked, this, [this] {
        if (closeClicked_) closeClicked_();
    });
    connect(btnSendMail, &QPushButton::clicked, this, [this] {
        if (sendMailClicked_) sendMailClicked_();
    });
}

// Gives back the override cursor if the window goes while busy, or the wait cursor would stay on
// the application.
QtMainWindow::~QtMainWindow() {
    SetBusyCursor(false);
}

// Title over a row with the OS name left and the customer code right, then a one-pixel grey line;
// the title takes the spare height.
QWidget* QtMainWindow::MakeHeader() {
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(kHeaderHeight);
    SetColours(*panel, Qt::black, kSilver);

    lbl_Title = MakeLabel(panel, "lbl_Title", Verdana(15, true), Qt::white, Qt::AlignHCenter);
    lbl_Title->setText(" Omnar - Online Updates ");
    lblOS = MakeLabel(panel, "lblOS", Verdana(11), kSilver, Qt::AlignLeft);
    lbl_CustomerCode = MakeLabel(panel, "lbl_CustomerCode", Verdana(11), kSilver, Qt::AlignRight);
    auto* line = new QWidget(panel);
    line->setObjectName("Panel1Line");
    line->setFixedHeight(1);
    SetColours(*line, Qt::gray, Qt::gray);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(lblOS, 1);
    row->addWidget(lbl_CustomerCode, 1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lbl_Title, 1);
    layout->addLayout(row);
    layout->addWidget(line);
    return panel;
}

// The per-file bar and the send button start hidden; the stretch pushes the text and button row to
// the bottom.
QWidget* QtMainWindow::MakeFooter() {
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel2");
    panel->setFixedHeight(kFooterHeight);
    SetColours(*panel, Qt::black, kSilver);

    pbProgress = MakeBar(panel, "pbProgress");
    pbPerFile = MakeBar(panel, "pbPerFile");
    pbPerFile->setVisible(false);
    lblProgress = MakeLabel(panel, "lblProgress", Verdana(11), kSilver, Qt::AlignLeft);
    lblETA = MakeLabel(panel, "lblETA", Verdana(11), kSilver, Qt::AlignRight);
    btnSendMail = new QPushButton("Versturen", panel);
    btnSendMail->setObjectName("btnSendMail");
    btnSendMail->setToolTip("De bovenstaande meldingen doorsturen naar de helpdesk");
    btnSendMail->setVisible(false);
    btn_Close = new QPushButton("Sluiten", panel);
    btn_Close->setObjectName("btn_Close");

    auto* row = new QHBoxLayout;
    row->addWidget(lblProgress, 1);
    row->addWidget(lblETA, 1);
    row->addWidget(btnSendMail);
    row->addWidget(btn_Close);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(pbProgress);
    layout->addWidget(pbPerFile);
    layout->addStretch(1);
    layout->addLayout(row);
    return panel;
}

void QtMainWindow::SetCaption(const std::string& text) {
    setWindowTitle(FromUtf8(text));
}
void QtMainWindow::SetTitle(const std::string& text) {
    lbl_Title->setText(FromUtf8(text));
}
void QtMainWindow::SetOSName(const std::string& text) {
    lblOS->setText(FromUtf8(text));
}
void QtMainWindow::SetCustomerCode(const std::string& text) {
    lbl_CustomerCode->setText(FromUtf8(text));
}

void QtMainWindow::SetCloseButton(const std::string& caption, bool enabled) {
    btn_Close->setText(FromUtf8(caption));
    btn_Close->setEnabled(enabled);
}

void QtMainWindow::SetSendMailVisible(bool visible) {
    btnSendMail->setVisible(visible);
}

void QtMainWindow::ActivityCleared() {
    lb_Activity->Clear();
}

void QtMainWindow::ActivityAdded(const std::string& line) {
    lb_Activity->Add(line);
}

// The list replaces its last row with the new last line instead of adding one.
void QtMainWindow::ActivityAppended(const std::string&, const std::string& lastLine) {
    lb_Activity->ReplaceLast(lastLine);
}

void QtMainWindow::SetProgress(int64_t position, int64_t maximum) {
    SetProgressBar(*pbProgress, position, maximum);
}

void QtMainWindow::SetPerFileVisible(bool visible) {
    pbPerFile->setVisible(visible);
}

void QtMainWindow::SetPerFileProgress(int64_t position, int64_t maximum) {
    SetProgressBar(*pbPerFile, position, maximum);
}

void QtMainWindow::SetProgressText(const std::string& text) {
    lblProgress->setText(FromUtf8(text));
}

void QtMainWindow::SetETAText(const std::string& text) {
    lblETA->setText(FromUtf8(text));
}

// Qt stacks override cursors, one restore for each set, so the flag keeps a repeated call from
// leaving a wait cursor behind.
void QtMainWindow::SetBusyCursor(bool busy) {
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Hiding destroys the waiting window; showing creates it only once, so repeated calls keep the one
// window and its blink state.
void QtMainWindow::SetWaitingWindowVisible(bool visible) {
    if (!visible) {
        waitingWindow_.reset();
        return;
    }
    if (waitingWindow_) return;
    waitingWindow_ = std::make_unique<TfrmUpdate>();
    CentreOnScreen(*waitingWindow_);
    waitingWindow_->show();
    waitingWindow_->raise();
}

TMsgResult QtMainWindow::MessageBox(const TMessageBoxRequest& request) {
    return RunMessageBox(request);
}

TMailInput QtMainWindow::AskMailInput() {
    TfrmMailen dialog;
    CentreOnScreen(dialog);
    dialog.exec();
    return dialog.Input();
}

// Centred only on the first show, so a window the user moved keeps its place when hidden and shown
// again.
void QtMainWindow::ShowWindow() {
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
    show();
    raise();
}

void QtMainWindow::HideWindow() {
    hide();
}

bool QtMainWindow::WindowVisible() const {
    return isVisible();
}

void QtMainWindow::CloseWindow() {
    close();
}

// closed_ runs only after the close is accepted, hidden window or not, which is how the front-end
// ends its loop.
void QtMainWindow::closeEvent(QCloseEvent* event) {
    if (closeQuery_ && !closeQuery_()) {
        event->ignore();
        return;
    }
    event->accept();
    if (closed_) closed_();
}

// Double clicks on the filtered labels are consumed: lbl_Title's go to the title handler, the
// others' to the header handler.
bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick) return QWidget::eventFilter(watched, event);
    const auto& handler = watched == lbl_Title ? titleDoubleClicked_ : headerDoubleClicked_;
    if (handler) handler();
    return true;
}

}  // namespace tresk::qt
