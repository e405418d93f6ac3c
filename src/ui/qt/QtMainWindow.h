// The main window on a desktop: a black 560 x 388 frame with the header, the activity
// list area and the footer with two progress bars, two labels and two buttons.
#pragma once

#include <QWidget>
#include <functional>

#include "core/session/MainView.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tresk::qt {

class QtMainWindow : public QWidget, public IMainView {
    Q_OBJECT
public:
    QtMainWindow();

    // Asked before the window closes; false keeps it open.
    void SetCloseQuery(std::function<bool()> query) { closeQuery_ = std::move(query); }
    void SetCloseClicked(std::function<void()> onClick) { closeClicked_ = std::move(onClick); }
    // Runs once the close was allowed; a hidden window's close must end the loop too.
    void SetClosed(std::function<void()> onClosed) { closed_ = std::move(onClosed); }

    void SetCaption(const std::string& text) override;
    void SetTitle(const std::string& text) override;
    void SetOSName(const std::string& text) override;
    void SetCustomerCode(const std::string& text) override;
    void SetCloseButton(const std::string& caption, bool enabled) override;
    void SetSendMailVisible(bool visible) override;
    void ShowWindow() override;
    void CloseWindow() override;

    QLabel* lbl_Title = nullptr;
    QLabel* lblOS = nullptr;
    QLabel* lbl_CustomerCode = nullptr;
    QListWidget* lb_Activity = nullptr;
    QProgressBar* pbProgress = nullptr;
    QProgressBar* pbPerFile = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblETA = nullptr;
    QPushButton* btnSendMail = nullptr;
    QPushButton* btn_Close = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> closeQuery_;
    std::function<void()> closeClicked_;
    std::function<void()> closed_;
};

}  // namespace tresk::qt
