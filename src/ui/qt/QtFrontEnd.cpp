#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QSocketNotifier>

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/qt/QtMainWindow.h"

namespace tresk::qt {

namespace {

// A dialog left open would keep its own loop, and the session behind it, waiting: each
// gets its escape answer (No, Cancel, OK), as if the user had closed it.
void CloseModalDialogs() {
    while (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
        if (dialog->isVisible()) return;  // it refuses to close; nothing more to do
    }
}

}  // namespace

int RunMainWindow(QtEventLoop& loop, bool hidden) {
    QtMainWindow window;
    Tfrm_Main main(window, loop);
    // Qt ignores a quit before its loop runs: a window closed inside a dialog of the window's
    // creation (the missing folder) must not start the loop at all.
    bool closed = false;
    window.SetCloseQuery([&] { return main.FormCloseQuery(); });
    window.SetCloseClicked([&] { main.btn_CloseClick(); });
    window.SetTitleDoubleClicked([&] { main.lbl_TitleDblClick(); });
    window.SetHeaderDoubleClicked([&] { main.HeaderDblClick(); });
    window.SetSendMailClicked([&] { main.btnSendMailClick(); });
    window.SetClosed([&closed] {
        closed = true;
        QCoreApplication::quit();
    });

    const int interruptFd = platform::InstallInterruptPipe();
    QSocketNotifier interrupts(interruptFd, QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &window, [&] {
        if (!platform::ConsumeInterrupt(interruptFd)) return;
        main.Interrupt();
        CloseModalDialogs();
    });

    main.FormCreate();
    if (!hidden && !main.CreateFailed() && !main.Terminated()) window.ShowWindow();
    if (!closed) QApplication::exec();
    main.FormDestroy();
    return main.ExitStatus();
}

}  // namespace tresk::qt
