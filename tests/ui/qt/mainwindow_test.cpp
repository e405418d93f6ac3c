#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/session/f_Main.h"
#include "ui/qt/QtEventLoop.h"
#include "ui/qt/QtMainWindow.h"

namespace tresk::qt {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

TEST(MainWindow, FrameHasTheComponentsOfTheLayout) {
    App();
    QtMainWindow window;
    QtEventLoop loop;
    Tfrm_Main main(window, loop);
    main.FormCreate();
    window.ShowWindow();
    EXPECT_EQ(window.size(), QSize(560, 388));
    EXPECT_EQ(window.windowTitle(), "Tresk");
    EXPECT_EQ(window.lbl_Title->text(), " Omnar - Online Updates ");
    EXPECT_FALSE(window.lblOS->text().isEmpty());
    EXPECT_EQ(window.pbProgress->height(), 18);
    EXPECT_FALSE(window.pbPerFile->isVisible());
    EXPECT_FALSE(window.btnSendMail->isVisible());
    EXPECT_EQ(window.btnSendMail->text(), "Versturen");
    EXPECT_EQ(window.btn_Close->text(), "Sluiten");
    EXPECT_TRUE(window.btn_Close->isVisible());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));
}

TEST(MainWindow, SluitenClosesTheWindowAndAnInterruptionToo) {
    App();
    for (bool byInterrupt : {false, true}) {
        QtMainWindow window;
        QtEventLoop loop;
        Tfrm_Main main(window, loop);
        int closed = 0;
        window.SetCloseQuery([&] { return main.FormCloseQuery(); });
        window.SetCloseClicked([&] { main.btn_CloseClick(); });
        window.SetClosed([&] { ++closed; });
        main.FormCreate();
        window.ShowWindow();
        if (byInterrupt) {
            main.Interrupt();
            EXPECT_TRUE(main.AbortRequested());
        } else {
            window.btn_Close->click();
        }
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(window.isVisible());
    }
}

}  // namespace
}  // namespace tresk::qt
