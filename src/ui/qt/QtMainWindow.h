// The main window on a desktop: a black 560 x 388 frame with the header, the activity
// list and the footer; it draws what the session tells it and forwards clicks.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/update/MainView.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tresk::qt {

class ActivityListView;
class TfrmUpdate;

class QtMainWindow : public QWidget, public IMainView {
    Q_OBJECT
public:
    QtMainWindow();
    ~QtMainWindow() override;

    // Asked before the window closes; false keeps it open.
    void SetCloseQuery(std::function<bool()> query) { closeQuery_ = std::move(query); }
    void SetCloseClicked(std::function<void()> onClick) { closeClicked_ = std::move(onClick); }
    // Runs once the close was allowed; a hidden window's close must end the loop too.
    void SetClosed(std::function<void()> onClosed) { closed_ = std::move(onClosed); }
    // Double click on lbl_Title.
    void SetTitleDoubleClicked(std::function<void()> handler) {
        titleDoubleClicked_ = std::move(handler);
    }
    // Double click on lblOS or lbl_CustomerCode.
    void SetHeaderDoubleClicked(std::function<void()> handler) {
        headerDoubleClicked_ = std::move(handler);
    }
    void SetSendMailClicked(std::function<void()> handler) {
        sendMailClicked_ = std::move(handler);
    }

    void SetCaption(const std::string& text) override;
    void SetTitle(const std::string& text) override;
    void SetOSName(const std::string& text) override;
    void SetCustomerCode(const std::string& text) override;
    void SetCloseButton(const std::string& caption, bool enabled) override;
    void SetSendMailVisible(bool visible) override;

    void ActivityCleared() override;
    void ActivityAdded(const std::string& line) override;
    void ActivityAppended(const std::string& text, const std::string& lastLine) override;

    void SetProgress(int64_t position, int64_t maximum) override;
    void SetPerFileVisible(bool visible) override;
    void SetPerFileProgress(int64_t position, int64_t maximum) override;
    void SetProgressText(const std::string& text) override;
    void SetETAText(const std::string& text) override;

    void SetBusyCursor(bool busy) override;
    void SetWaitingWindowVisible(bool visible) override;
    // The waiting window while it is shown, otherwise null.
    TfrmUpdate* WaitingWindow() const { return waitingWindow_.get(); }

    TMsgResult MessageBox(const TMessageBoxRequest& request) override;
    bool IsUnattended() const override { return false; }
    TMailInput AskMailInput() override;

    void ShowWindow() override;
    void HideWindow() override;
    bool WindowVisible() const override;
    void CloseWindow() override;

    QLabel* lbl_Title = nullptr;
    QLabel* lblOS = nullptr;
    QLabel* lbl_CustomerCode = nullptr;
    ActivityListView* lb_Activity = nullptr;
    QProgressBar* pbProgress = nullptr;
    QProgressBar* pbPerFile = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblETA = nullptr;
    QPushButton* btnSendMail = nullptr;
    QPushButton* btn_Close = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeHeader();
    QWidget* MakeFooter();

    std::function<bool()> closeQuery_;
    std::function<void()> closeClicked_;
    std::function<void()> closed_;
    std::function<void()> titleDoubleClicked_;
    std::function<void()> headerDoubleClicked_;
    std::function<void()> sendMailClicked_;
    std::unique_ptr<TfrmUpdate> waitingWindow_;
    bool busyCursor_ = false;
    bool centred_ = false;
};

// Puts a bar at position of maximum; a range wider than a bar's int is scaled down.
void SetProgressBar(QProgressBar& bar, int64_t position, int64_t maximum);

// Centres a top-level window on the screen it is on.
void CentreOnScreen(QWidget& window);

}  // namespace tresk::qt
