// The main window on Windows: a black 560 x 388 client area with the header, the
// owner-drawn activity list and the footer; it draws what the session tells it and
// forwards clicks, close requests and the end of the Windows session.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/update/MainView.h"
#include "ui/win32/MainLayout.h"
#include "ui/win32/WinApi.h"

namespace tresk::win32 {

class WaitWindow;

class Win32MainWindow : public IMainView {
public:
    static constexpr const wchar_t* kClassName = L"{A43374F5-32E8-4058-897E-B948691DAB1B}";
    static constexpr const char* kSendMailHint =
        "De bovenstaande meldingen doorsturen naar de helpdesk";
    static constexpr int kInterruptPollMs = 250;

    Win32MainWindow();
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // Asked before the window closes; false keeps it open.
    void SetCloseQuery(std::function<bool()> query) { closeQuery_ = std::move(query); }
    void SetCloseClicked(std::function<void()> onClick) { closeClicked_ = std::move(onClick); }
    // Runs once the close was allowed; a hidden window's close must end the loop too.
    void SetClosed(std::function<void()> onClosed) { closed_ = std::move(onClosed); }
    // Runs when Windows ends the user's session after the close was allowed: the process
    // may be gone as soon as the message returns, so the clean-up cannot wait for the loop.
    void SetSessionEnded(std::function<void()> onEnded) { sessionEnded_ = std::move(onEnded); }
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
    // Called every kInterruptPollMs from the window's own timer.
    void SetInterruptPoll(std::function<void()> poll);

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
    WaitWindow* Waiting() const { return waitingWindow_.get(); }

    TMsgResult MessageBox(const TMessageBoxRequest& request) override;
    bool IsUnattended() const override { return false; }
    TMailInput AskMailInput() override;

    void ShowWindow() override;
    void HideWindow() override;
    bool WindowVisible() const override;
    void CloseWindow() override;

    HWND Handle() const { return window_; }
    HWND ActivityList() const { return list_; }
    HWND ProgressBar() const { return progress_; }
    HWND PerFileBar() const { return perFile_; }
    HWND SendMailButton() const { return sendMail_; }
    HWND CloseButton() const { return close_; }
    HWND ToolTips() const { return toolTips_; }
    const std::vector<std::string>& ActivityLines() const { return lines_; }
    const std::string& Title() const { return title_; }
    const std::string& OSName() const { return osName_; }
    const std::string& CustomerCode() const { return customerCode_; }
    const std::string& ProgressText() const { return progressText_; }
    const std::string& ETAText() const { return eta_; }
    bool BusyCursor() const { return busyCursor_; }
    const MainLayout& Layout() const { return layout_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateChildren();
    void ApplyLayout();
    void Paint(HDC dc) const;
    void DrawListRow(const DRAWITEMSTRUCT& item) const;
    void DoubleClickAt(POINT at);
    void Close();
    void SetLabel(std::string& label, const std::string& text, const RECT& area);
    void ShowNewest();

    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND progress_ = nullptr;
    HWND perFile_ = nullptr;
    HWND sendMail_ = nullptr;
    HWND close_ = nullptr;
    HWND toolTips_ = nullptr;
    HFONT titleFont_ = nullptr;
    HFONT textFont_ = nullptr;
    HFONT buttonFont_ = nullptr;
    HBRUSH black_ = nullptr;
    MainLayout layout_{};

    std::vector<std::string> lines_;
    std::string title_ = " Omnar - Online Updates ";
    std::string osName_;
    std::string customerCode_;
    std::string progressText_;
    std::string eta_;

    std::function<bool()> closeQuery_;
    std::function<void()> closeClicked_;
    std::function<void()> closed_;
    std::function<void()> sessionEnded_;
    std::function<void()> titleDoubleClicked_;
    std::function<void()> headerDoubleClicked_;
    std::function<void()> sendMailClicked_;
    std::function<void()> interruptPoll_;
    std::unique_ptr<WaitWindow> waitingWindow_;
    bool busyCursor_ = false;
    HCURSOR cursorBeforeBusy_ = nullptr;
    bool centred_ = false;
    bool closeAllowedForSessionEnd_ = false;
};

}  // namespace tresk::win32
