#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QSocketNotifier>

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/qt/QtMainWindow.h"

namespace tresk::qt {

int RunMainWindow(QtEventLoop& loop, bool hidden) {
    QtMainWindow window;
    Tfrm_Main main(window, loop);
    window.SetCloseQuery([&] { return main.FormCloseQuery(); });
    window.SetCloseClicked([&] { main.btn_CloseClick(); });
    window.SetTitleDoubleClicked([&] { main.lbl_TitleDblClick(); });
    window.SetHeaderDoubleClicked([&] { main.HeaderDblClick(); });
    window.SetSendMailClicked([&] { main.btnSendMailClick(); });
    window.SetClosed([] { QCoreApplication::quit(); });

    const int interruptFd = platform::InstallInterruptPipe();
    QSocketNotifier interrupts(interruptFd, QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &window, [&] {
        if (platform::ConsumeInterrupt(interruptFd)) main.Interrupt();
    });

    main.FormCreate();
    if (!hidden && !main.CreateFailed() && !main.Terminated()) window.ShowWindow();
    QApplication::exec();
    main.FormDestroy();
    return main.ExitStatus();
}

}  // namespace tresk::qt
