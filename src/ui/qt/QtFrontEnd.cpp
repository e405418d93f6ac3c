#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QSocketNotifier>

#include "core/session/f_Main.h"
#include "platform/Interrupt.h"
#include "ui/qt/QtEventLoop.h"
#include "ui/qt/QtMainWindow.h"

namespace tresk::qt {

void RunMainWindow(bool hidden) {
    QtMainWindow window;
    QtEventLoop loop;
    Tfrm_Main main(window, loop);
    window.SetCloseQuery([&] { return main.FormCloseQuery(); });
    window.SetCloseClicked([&] { main.btn_CloseClick(); });
    window.SetClosed([] { QCoreApplication::quit(); });

    const int interruptFd = platform::InstallInterruptPipe();
    QSocketNotifier interrupts(interruptFd, QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &window, [&] {
        if (platform::ConsumeInterrupt(interruptFd)) main.Interrupt();
    });

    main.FormCreate();
    if (!hidden) window.ShowWindow();
    QApplication::exec();
}

}  // namespace tresk::qt
