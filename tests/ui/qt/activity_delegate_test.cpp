/*
 * Paints single rows of the activity list with its delegate into an image and checks colours, the
 * emphasis mark, rule lines, literal ampersands, clipping to the row and the row height. Draw
 * gives the delegate a one-line model and an option whose rect is the middle of three rows, on an
 * image filled with a marker colour, so any pixel still red was not painted. Ink and RightmostInk
 * read only that middle row and count any non-black pixel as drawn.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "QtTestApp.h"
#include "ui/qt/ActivityDelegate.h"
#include "ui/qt/ActivityListView.h"

namespace tresk::qt {
namespace {

using test::AllPixels;
using test::BrightestChannel;
using test::HasPixel;

constexpr int kWidth = 300;
constexpr QRgb kSilver = 0xC0C0C0;
constexpr QRgb kWhite = 0xFFFFFF;
// Pixels still this colour after painting were untouched.
constexpr QRgb kMarker = 0xFF0000;  // never drawn by the delegate
// The middle of three rows, so painting above or below it would show in the rows around.
const QRect kRow(0, ActivityDelegate::kItemHeight, kWidth, ActivityDelegate::kItemHeight);

class ActivityDelegateTest : public ::testing::Test {
protected:
    // Draws one row in the middle of an image three rows high and wider than the row,
    // which starts out red.
    QImage Draw(const std::string& line, QStyle::State state = QStyle::State_Enabled) {
        QStringListModel model({QString::fromStdString(line)});
        QStyleOptionViewItem option;
        option.rect = kRow;
        option.palette = view.palette();
        option.font = view.font();
        option.fontMetrics = QFontMetrics(view.font());
        option.state = state;
        QImage image(kWidth + 50, 3 * ActivityDelegate::kItemHeight, QImage::Format_RGB32);
        image.fill(kMarker);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
        return image;
    }
    // Where the row is not the list's black background.
    static std::vector<bool> Ink(const QImage& image) {
        std::vector<bool> ink;
        for (int y = kRow.top(); y <= kRow.bottom(); ++y)
            for (int x = kRow.left(); x <= kRow.right(); ++x)
                ink.push_back((image.pixel(x, y) & 0xFFFFFF) != 0);
        return ink;
    }
    static int RightmostInk(const QImage& image) {
        int right = -1;
        for (int y = kRow.top(); y <= kRow.bottom(); ++y)
            for (int x = kRow.left(); x <= kRow.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0) right = std::max(right, x);
        return right;
    }

    // Declared first so it is constructed before view, since QApplication must exist before any
    // widget.
    QApplication& app = test::TestApp();  // before any widget
    ActivityListView view;
    ActivityDelegate delegate;
};

TEST_F(ActivityDelegateTest, EmphasisIsWhiteAndEverythingElseSilver) {
    struct Case {
        std::string line;
        QRgb colour;
    };
    const Case cases[] = {
        {"10:00  !Let op: Tresk is in test-modus", kWhite},
        {"10:00  !Let op: Tresk is in test-modus.", kWhite},
        {"10:00  Lock status:", kSilver},
        {"10:00  --x is geen regel", kSilver},
        {"10:00  Fout! midden in de tekst", kSilver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QImage image = Draw(c.line);
        EXPECT_TRUE(HasPixel(image, kRow, c.colour));
        // The brightest channel equals the text colour's red value, 0xFF for white or 0xC0 for
        // silver, so nothing in the row is drawn brighter than the text.
        EXPECT_EQ(BrightestChannel(image, kRow), qRed(c.colour));
    }
}

TEST_F(ActivityDelegateTest, TheEmphasisMarkIsNotDrawn) {
    // Dropping the mark leaves the same pixels as a line without it, while a doubled mark still
    // draws one.
    EXPECT_EQ(Ink(Draw("10:00  !Fout bij verbinden")), Ink(Draw("10:00  Fout bij verbinden")));
    EXPECT_NE(Ink(Draw("10:00  !Fout bij verbinden")), Ink(Draw("10:00  !!Fout bij verbinden")));
}

TEST_F(ActivityDelegateTest, ARuleLineIsOneLineAcrossTheRowAndNothingElse) {
    // The rule is expected on one pixel row, half the font height below the row's top.
    const int ruleY = kRow.top() + view.fontMetrics().height() / 2;
    for (const std::string line : {"10:00  ---", "10:00  --- met tekst."}) {
        SCOPED_TRACE(line);
        const QImage image = Draw(line);
        for (int y = kRow.top(); y <= kRow.bottom(); ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, y == ruleY ? kSilver : 0u) << x << "," << y;
        // The rule stops at the row's width: the 50 extra columns stay marker red.
        EXPECT_TRUE(AllPixels(image, QRect(kWidth, 0, 50, image.height()), kMarker));
    }
}

TEST_F(ActivityDelegateTest, AnEmptyLineIsDrawnAsNothing) {
    EXPECT_EQ(BrightestChannel(Draw(""), kRow), 0);
}

TEST_F(ActivityDelegateTest, AnAmpersandIsShownLiterally) {
    // An ampersand drawn as a character pushes the ink further right than the same line without
    // it.
    EXPECT_GT(RightmostInk(Draw("10:00  A&B")), RightmostInk(Draw("10:00  AB")));
}

// Selection and focus leave no trace, the row's background is filled, and nothing is
// drawn outside the row however long the text.
TEST_F(ActivityDelegateTest, NoSelectionNoFocusMarkNothingOutsideTheRow) {
    // 200 W's are far wider than 300 pixels, so the text would reach past the row if it were not
    // clipped.
    const std::string line = "10:00  " + std::string(200, 'W');
    const QImage plain = Draw(line);
    EXPECT_EQ(Draw(line, QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus),
              plain);
    const QRect above(0, 0, kWidth, ActivityDelegate::kItemHeight);
    const QRect below = above.translated(0, 2 * ActivityDelegate::kItemHeight);
    const QRect right(kWidth, 0, 50, 3 * ActivityDelegate::kItemHeight);
    for (const QRect& outside : {above, below, right})
        EXPECT_TRUE(AllPixels(plain, outside, kMarker));
    // No marker is left inside the row: its whole background is painted.
    EXPECT_FALSE(HasPixel(plain, kRow, kMarker));
}

TEST_F(ActivityDelegateTest, RowsAreThirteenPixelsHigh) {
    QStyleOptionViewItem option;
    // A default option and an invalid index are enough to get the height.
    EXPECT_EQ(delegate.sizeHint(option, {}).height(), 13);
}

}  // namespace
}  // namespace tresk::qt
