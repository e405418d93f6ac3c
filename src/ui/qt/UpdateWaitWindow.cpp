/*
 * Builds the waiting window: a fixed 450 x 86 top-most dialog with two centred lines and a small
 * circle in the bottom-right corner. The timer started in the constructor calls Blink, which swaps
 * the circle's colour and repaints only the circle's rectangle, and paintEvent draws the circle in
 * the current colour.
 */
#include "ui/qt/UpdateWaitWindow.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tresk::qt {

namespace {

const QColor kGreen(0x00, 0x80, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);
constexpr int kCircleSize = 13;
constexpr int kCircleMargin = 6;

QLabel* CentredLabel(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

// The customize hint with only the title hint leaves a title bar without the usual window buttons.
TfrmUpdate::TfrmUpdate(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      circleColor_(kGreen) {
    setObjectName("frmUpdate");
    setFixedSize(450, 86);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title =
        CentredLabel("Omnar wordt momenteel vanaf een andere locatie geupdate.", true, this);
    title->setObjectName("lblTitle");
    layout->addWidget(title);
    auto* wait = CentredLabel("Een moment geduld a.u.b.", false, this);
    wait->setObjectName("lblWait");
    layout->addWidget(wait);
    layout->addStretch();

    connect(&blinkTimer_, &QTimer::timeout, this, &TfrmUpdate::Blink);
    blinkTimer_.start(kBlinkIntervalMs);
}

void TfrmUpdate::Blink() {
    circleColor_ = circleColor_ == kGreen ? kLime : kGreen;
    update(CircleRect());
}

// Example: in the 450 x 86 window the circle sits at x 431 (450 - 6 - 13) and y 67 (86 - 6 - 13),
// 13 pixels square.
QRect TfrmUpdate::CircleRect() const {
    return {width() - kCircleMargin - kCircleSize, height() - kCircleMargin - kCircleSize,
            kCircleSize, kCircleSize};
}

void TfrmUpdate::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(circleColor_);
    painter.setBrush(circleColor_);
    // The pen straddles the outline, so the ellipse sits half a pixel inside the 13 x 13.
    painter.drawEllipse(QRectF(CircleRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace tresk::qt
