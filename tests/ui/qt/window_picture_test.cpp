#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include "QtTestApp.h"
#include "core/update/ActivityList.h"
#include "ui/qt/ActivityListView.h"
#include "ui/qt/QtMainWindow.h"

namespace tresk::qt {
namespace {

using test::BrightestChannel;
using test::TestApp;

constexpr QRgb kSilver = 0xC0C0C0;

// The window during a sample session, drawn offscreen and kept as a picture; the checks
// read the saved picture, so it shows what they checked.
TEST(WindowPicture, EmphasisWhiteNormalSilverAndTheRuleDrawn) {
    TestApp();
    QtMainWindow window;
    TActivityList activity(window, [] { QApplication::processEvents(); });
    window.SetCaption("Tresk 2012 v1.0.0");
    window.SetTitle("Omnar - Online Updates");
    window.SetOSName("Debian GNU/Linux 12 (bookworm)");
    window.SetCustomerCode("VLD-20417");
    window.ShowWindow();
    activity.AddActivity("!Omnar Online Updater");
    activity.AddActivity("---");
    activity.AddActivity("Lock status:");
    activity.AddActivity("- Applicatie: nee, versie 41, (/opt/omnar/)");
    activity.AddActivity("- Database: nee, versie 41, (/srv/omnar/data/db/)");
    activity.AddActivity("- Data: nee, versie 41, (/srv/omnar/data/)");
    activity.AddActivity(" ");
    activity.AddActivity("Er zijn 2 updates gevonden (omvang: 3,2 MB)");
    activity.AddActivity("");
    activity.AddActivity("---");
    activity.AddActivity(" Downloaden van Programma & hulpbestanden (3,2 MB)");
    activity.AppendActivityText(" 2,9 MB, voltooid..");
    activity.AddActivity("!Let op: het bestand omnar.chm is in gebruik");
    window.SetProgress(6, 16);
    window.SetPerFileVisible(true);
    window.SetPerFileProgress(3, 4);
    window.SetProgressText("Bestand 3/8 \"omnar.chm\", Gedownload: 1,2 MB/3,2 MB");
    window.SetETAText("Resterende tijd: 0:00:04");
    window.SetCloseButton("Sluiten", false);
    QApplication::processEvents();

    const QString path = QStringLiteral(TRESK_BINARY_DIR) + "/tests/window.png";
    ASSERT_TRUE(window.grab().toImage().save(path, "PNG")) << path.toStdString();
    const QImage picture(path);
    ASSERT_EQ(picture.size(), QSize(560, 388));

    const ActivityListView& list = *window.lb_Activity;
    const auto rowRect = [&](int row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        return QRect(list.viewport()->mapTo(&window, rect.topLeft()), rect.size());
    };
    const QRect title = rowRect(0);
    const QRect normal = rowRect(2);
    const QRect rule = rowRect(1);
    const QRect emphasis = rowRect(11);
    EXPECT_EQ(title.height(), 13);
    // Anti-aliased glyphs may not cover a whole pixel anywhere on a row, so the brightest
    // pixel can fall a step short of the ink: white rows stay far above silver, silver
    // rows never exceed it.
    for (const QRect& row : {title, emphasis}) EXPECT_GE(BrightestChannel(picture, row), 240);
    EXPECT_LE(BrightestChannel(picture, normal), 192);
    EXPECT_GE(BrightestChannel(picture, normal), 180);

    // The rule: one silver line across the list's whole width, nothing else in its row.
    const int ruleY = rule.top() + list.fontMetrics().height() / 2;
    const QRect viewport(list.viewport()->mapTo(&window, QPoint(0, 0)), list.viewport()->size());
    EXPECT_EQ(rule.left(), viewport.left());
    EXPECT_EQ(rule.right(), viewport.right());
    for (int y = rule.top(); y <= rule.bottom(); ++y)
        for (int x = rule.left(); x <= rule.right(); ++x)
            ASSERT_EQ(picture.pixel(x, y) & 0xFFFFFF, y == ruleY ? kSilver : 0u) << x << "," << y;

    // The header's grey line at its foot, and black around the list.
    EXPECT_EQ(picture.pixel(280, 44) & 0xFFFFFF, QColor(Qt::gray).rgb() & 0xFFFFFF);
    EXPECT_EQ(picture.pixel(280, 43) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.pixel(0, 200) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace tresk::qt
