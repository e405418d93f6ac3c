// TfrmUpdate: the small window that stays on top while another updater works on a
// folder, with a circle that blinks green and lime every second.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace tresk::qt {

class TfrmUpdate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlinkIntervalMs = 1000;

    explicit TfrmUpdate(QWidget* parent = nullptr);

    QColor CircleColor() const { return circleColor_; }
    // One tick of the blink timer: green becomes lime, anything else green.
    void Blink();
    const QTimer& BlinkTimer() const { return blinkTimer_; }
    // Where the circle is drawn, in the window's coordinates.
    QRect CircleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor circleColor_;
    QTimer blinkTimer_;
};

}  // namespace tresk::qt
