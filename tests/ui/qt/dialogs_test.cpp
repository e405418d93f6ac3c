/*
 * Checks the Qt message boxes, the mail dialog and the waiting window. MakeMessageBox is examined
 * without being shown. The modal paths through QtMainWindow are driven by WhenModal, which queues
 * an action to run once the dialog's own event loop is running and then presses a button or Escape
 * on it. Each test calls TestApp first, so the one QApplication exists before any widget is made.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "QtTestApp.h"
#include "ui/qt/MailDialog.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/UpdateWaitWindow.h"

namespace tresk::qt {
namespace {

using test::TestApp;

// Runs action on the modal dialog that the next call opens, from inside its own loop.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> action) {
    // A zero-delay single shot runs on the next pass of an event loop, which at that point is the
    // loop of the modal dialog opened by the following call.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // An ASSERT failure here only returns from this lambda.
        ASSERT_NE(dialog, nullptr) << "no modal dialog";
        action(*dialog);
    });
}

void PressEscape(QWidget& widget) {
    // Sent straight to the widget, so it takes effect without focus or a window system.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&widget, &escape);
}

// Retry/Cancel, with Retry as default and Cancel as unattended answer; the CR LF pairs in the text
// become LF in the box.
const TMessageBoxRequest kStillRunning{
    "Waarschuwing",
    "WAARSCHUWING\r\n\r\nOmnar is nog actief!\r\n\r\nZorg ervoor dat Omnar volledig afgesloten "
    "is,\r\ner zijn nog actieve onderdelen gedetecteerd!",
    TMsgIcon::Warning,
    TMsgButtons::RetryCancel,
    TMsgResult::Retry,
    TMsgResult::Cancel};
// The default and the unattended answer are both No.
const TMessageBoxRequest kInterrupt{
    "Bevestig",        "Weet u zeker dat u de update wilt onderbreken?",
    TMsgIcon::Warning, TMsgButtons::YesNo,
    TMsgResult::No,    TMsgResult::No};
// The bold tags and the ampersand check that the text is shown as plain text, not rich text.
const TMessageBoxRequest kMoveFailed{"Foutmelding",   "<b>Kan \"a & b\" niet verplaatsen</b>",
                                     TMsgIcon::Error, TMsgButtons::Ok,
                                     TMsgResult::Ok,  TMsgResult::Ok};

TEST(MessageBoxes, ARequestBecomesABoxWithItsCaptionTextIconButtonsAndDefault) {
    TestApp();
    struct Case {
        TMessageBoxRequest request;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    const Case cases[] = {
        {kStillRunning,
         "WAARSCHUWING\n\nOmnar is nog actief!\n\nZorg ervoor dat Omnar volledig afgesloten "
         "is,\ner zijn nog actieve onderdelen gedetecteerd!",
         QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry},
        {kInterrupt, "Weet u zeker dat u de update wilt onderbreken?", QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {kMoveFailed, "<b>Kan \"a & b\" niet verplaatsen</b>", QMessageBox::Critical,
         QMessageBox::Ok, QMessageBox::Ok},
        {{"Informatie", "Er zijn nieuwe updates gevonden", TMsgIcon::Information,
          TMsgButtons::YesNo, TMsgResult::Yes, TMsgResult::No},
         "Er zijn nieuwe updates gevonden",
         QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.caption);
        const auto box = MakeMessageBox(c.request);
        EXPECT_EQ(box->windowTitle().toStdString(), c.request.caption);
        EXPECT_EQ(box->text(), c.text);
        // Plain text in every case, so markup in a message is shown literally.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Error requests map to the Critical icon.
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
    }
}

TEST(MessageBoxes, ThePressedButtonOrEscapeIsTheAnswer) {
    TestApp();
    struct Case {
        TMessageBoxRequest request;
        QMessageBox::StandardButton press;  // NoButton: Escape
        TMsgResult answer;
    };
    const Case cases[] = {
        {kStillRunning, QMessageBox::Retry, TMsgResult::Retry},
        {kStillRunning, QMessageBox::Cancel, TMsgResult::Cancel},
        {kStillRunning, QMessageBox::NoButton, TMsgResult::Cancel},
        {kInterrupt, QMessageBox::Yes, TMsgResult::Yes},
        {kInterrupt, QMessageBox::No, TMsgResult::No},
        {kInterrupt, QMessageBox::NoButton, TMsgResult::No},
        {kMoveFailed, QMessageBox::Ok, TMsgResult::Ok},
        {kMoveFailed, QMessageBox::NoButton, TMsgResult::Ok},
    };
    // One main window serves every case; each MessageBox call blocks in the modal loop until the
    // queued action closes the box.
    QtMainWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.caption + " " + std::to_string(c.press));
        WhenModal<QMessageBox>([press = c.press](QMessageBox& box) {
            // Escape answers Cancel for Retry/Cancel, No for Yes/No and Ok for an Ok box, as the
            // case table expects.
            if (press == QMessageBox::NoButton)
                PressEscape(box);
            else
                box.button(press)->click();
        });
        EXPECT_EQ(window.MessageBox(c.request), c.answer);
    }
}

TEST(MailDialog, HasItsFieldsInTabOrderAndReturnsThemOnlyWhenSent) {
    TestApp();
    TfrmMailen dialog;
    EXPECT_EQ(dialog.windowTitle(), "Omschrijving");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes make the dialog fixed-size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    QStringList labels;
    // Labels are compared in the order findChildren returns them.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Naam of kantoornaam:", "Email adres of telefoonnummer:",
                                   "Probleemomschrijving (optioneel):",
                                   "U dient dit scherm alleen te gebruiken in overleg met uw "
                                   "afnemer."}));
    EXPECT_EQ(dialog.btnCancel->text(), "Annuleren");
    EXPECT_EQ(dialog.btnSend->text(), "Verzenden");
    std::vector<QWidget*> order{dialog.edtAfzender};
    // Walks the focus chain once round from the first field and keeps only widgets that take Tab
    // focus, so labels and other non-focusable children drop out.
    for (QWidget* next = dialog.edtAfzender->nextInFocusChain(); next != dialog.edtAfzender;
         next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus) order.push_back(next);
    EXPECT_EQ(order, (std::vector<QWidget*>{dialog.edtAfzender, dialog.edtTelNr, dialog.memInput,
                                            dialog.btnCancel, dialog.btnSend}));

    QtMainWindow window;
    struct Case {
        std::function<void(TfrmMailen&)> close;
        bool confirmed;
    };
    const Case cases[] = {
        {[](TfrmMailen& d) { d.btnSend->click(); }, true},
        {[](TfrmMailen& d) { d.btnCancel->click(); }, false},
        {[](TfrmMailen& d) { PressEscape(d); }, false},
    };
    for (const Case& c : cases) {
        WhenModal<TfrmMailen>([close = c.close](TfrmMailen& d) {
            d.edtAfzender->setText("Kantoor Jansen");
            d.edtTelNr->setText("010-1234567");
            d.memInput->setPlainText("Het werkt niet.\nAl twee dagen.");
            // The fields are filled inside the open dialog before it is closed in each of the
            // three ways.
            close(d);
        });
        const TMailInput input = window.AskMailInput();
        EXPECT_EQ(input.confirmed, c.confirmed);
        if (!c.confirmed) {
            // A dialog closed without sending returns no field contents.
            EXPECT_EQ(input.afzender, "");
            continue;
        }
        EXPECT_EQ(input.afzender, "Kantoor Jansen");
        EXPECT_EQ(input.telNr, "010-1234567");
        // The memo's LF line break comes back as CR LF.
        EXPECT_EQ(input.input, "Het werkt niet.\r\nAl twee dagen.");
    }
    // Sent empty: every field may be empty.
    WhenModal<TfrmMailen>([](TfrmMailen& d) { d.btnSend->click(); });
    // Sending with every field empty still counts as confirmed.
    const TMailInput empty = window.AskMailInput();
    EXPECT_TRUE(empty.confirmed);
    EXPECT_EQ(empty.afzender + empty.telNr + empty.input, "");
}

TEST(WaitWindow, StaysOnTopWithItsTextsAndACircleThatBlinksEverySecond) {
    TestApp();
    TfrmUpdate window;
    // Fixed size 450 by 86, always on top and without a close button.
    EXPECT_EQ(window.size(), QSize(450, 86));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    const auto* title = window.findChild<QLabel*>("lblTitle");
    const auto* wait = window.findChild<QLabel*>("lblWait");
    ASSERT_TRUE(title && wait);
    EXPECT_EQ(title->text(), "Omnar wordt momenteel vanaf een andere locatie geupdate.");
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(wait->text(), "Een moment geduld a.u.b.");
    EXPECT_FALSE(wait->font().bold());
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    // The blink timer is already running after construction, at 1000 ms.
    EXPECT_TRUE(window.BlinkTimer().isActive());
    EXPECT_EQ(window.BlinkTimer().interval(), 1000);

    const QRect circle = window.CircleRect();
    EXPECT_EQ(circle.size(), QSize(13, 13));
    EXPECT_TRUE(window.rect().contains(circle));
    // The circle lies in the lower right quarter of the window.
    EXPECT_GT(circle.left(), window.width() / 2);
    EXPECT_GT(circle.top(), window.height() / 2);
    // The centre alternates between the two colours on each Blink, starting and ending on the
    // first; grab renders the current state each time.
    for (const QRgb colour : {0x008000u, 0x00FF00u, 0x008000u}) {
        const QImage image = window.grab().toImage();
        EXPECT_EQ(image.pixel(circle.center()) & 0xFFFFFF, colour);
        window.Blink();
    }
}

}  // namespace
}  // namespace tresk::qt
