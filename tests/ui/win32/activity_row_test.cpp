/*
 * Tests the activity-row look and drawing of the Windows front end. LookOfLine is checked as a
 * pure mapping from a line to its rule flag, shown text and colour. DrawActivityRow is checked by
 * drawing one row into the middle band of a Bitmap filled with red, which no row ever draws. Red
 * pixels left above, below and to the right of the row prove nothing spilled out. The fixture
 * creates an 11-pixel Verdana font with MakeFont for the drawing and deletes it when the test
 * ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WinTestSupport.h"
#include "ui/win32/ActivityRow.h"
#include "ui/win32/WindowPlace.h"

namespace tresk::win32 {
namespace {

using test::Bitmap;

constexpr int kWidth = 300;
constexpr uint32_t kSilver = 0xC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMarker = 0xFF0000;  // never drawn by a row
// The second of three rows, so there is untouched marker space both above and below it.
const RECT kRow{0, kActivityRowHeight, kWidth, 2 * kActivityRowHeight};

TEST(ActivityRowLook, EmphasisIsWhiteWithoutItsMarkRulesAreLinesTheRestSilver) {
    struct Case {
        std::string line;
        bool rule;
        std::string shown;
        COLORREF colour;
    };
    // A leading "!" after the time is dropped and turns the line white, and "!!" loses only one
    // mark. "---" makes a rule whatever text follows it, with nothing shown. "--x" and a "!"
    // mid-text stay normal, as does the empty line.
    const Case cases[] = {
        {"10:00  !Let op: Tresk is in test-modus", false, "10:00  Let op: Tresk is in test-modus",
         kEmphasisColour},
        {"10:00  !!dubbel", false, "10:00  !dubbel", kEmphasisColour},
        {"10:00  Lock status:", false, "10:00  Lock status:", kNormalColour},
        {"10:00  --x is geen regel", false, "10:00  --x is geen regel", kNormalColour},
        {"10:00  Fout! midden in de tekst", false, "10:00  Fout! midden in de tekst",
         kNormalColour},
        {"10:00  ---", true, "", kNormalColour},
        {"10:00  --- met tekst.", true, "", kNormalColour},
        {"", false, "", kNormalColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ActivityRowLook look = LookOfLine(c.line);
        EXPECT_EQ(look.rule, c.rule);
        EXPECT_EQ(look.shown, c.shown);
        EXPECT_EQ(look.colour, c.colour);
    }
}

class ActivityRowTest : public ::testing::Test {
protected:
    ActivityRowTest() : font_(MakeFont("Verdana", 11, false)) {}
    ~ActivityRowTest() override { ::DeleteObject(font_); }

    // Draws one row in the middle of a red bitmap three rows high and wider than the row.
    std::unique_ptr<Bitmap> Draw(const std::string& line) {
        // 50 pixels wider and three rows high, so drawing outside kRow would overwrite marker
        // pixels.
        auto bitmap = std::make_unique<Bitmap>(kWidth + 50, 3 * kActivityRowHeight, RGB(255, 0, 0));
        DrawActivityRow(bitmap->Dc(), kRow, line, font_);
        return bitmap;
    }
    // One flag per pixel of the row, in row order: true wherever the pixel is not black. Equal
    // vectors mean identical ink.
    static std::vector<bool> Ink(const Bitmap& image) {
        std::vector<bool> ink;
        for (int y = kRow.top; y < kRow.bottom; ++y)
            for (int x = kRow.left; x < kRow.right; ++x) ink.push_back(image.Pixel(x, y) != 0);
        return ink;
    }
    // The largest x of a non-black pixel in the row, or -1 when the row is all black.
    static int RightmostInk(const Bitmap& image) {
        int right = -1;
        for (int y = kRow.top; y < kRow.bottom; ++y)
            for (int x = kRow.left; x < kRow.right; ++x)
                if (image.Pixel(x, y) != 0) right = std::max(right, x);
        return right;
    }
    int FontHeight() {
        // A 1 by 1 bitmap only supplies a DC to select the font into. Its destructor restores the
        // DC before the bitmap goes.
        Bitmap probe(1, 1, 0);
        ::SelectObject(probe.Dc(), font_);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(probe.Dc(), &metrics);
        return metrics.tmHeight;
    }

    HFONT font_;
};

TEST_F(ActivityRowTest, EmphasisIsDrawnWhiteAndEverythingElseSilver) {
    for (const auto& [line, colour] : {std::pair<std::string, uint32_t>{"10:00  !Fout", kWhite},
                                       {"10:00  Lock status:", kSilver}}) {
        SCOPED_TRACE(line);
        const auto image = Draw(line);
        EXPECT_TRUE(image->Any(kRow, colour));
        // No pixel may be brighter than the ink. The top byte of the colour is its red channel:
        // 255 for white, 192 for silver.
        EXPECT_EQ(image->Brightest(kRow), static_cast<int>(colour >> 16));
    }
}

TEST_F(ActivityRowTest, TheEmphasisMarkIsNotDrawn) {
    // Dropping the mark must leave exactly the pixels of the unmarked text. "!!" shows one "!", so
    // its ink differs.
    EXPECT_EQ(Ink(*Draw("10:00  !Fout bij verbinden")), Ink(*Draw("10:00  Fout bij verbinden")));
    EXPECT_NE(Ink(*Draw("10:00  !Fout bij verbinden")), Ink(*Draw("10:00  !!Fout bij verbinden")));
}

TEST_F(ActivityRowTest, ARuleLineIsOneSilverLineAcrossTheRowAndNothingElse) {
    // The rule sits half a font height below the row top. With a 13-pixel font, for example, that
    // is kRow.top + 6.
    const int ruleY = kRow.top + FontHeight() / 2;
    for (const std::string line : {"10:00  ---", "10:00  --- met tekst."}) {
        SCOPED_TRACE(line);
        const auto image = Draw(line);
        for (int y = kRow.top; y < kRow.bottom; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(image->Pixel(x, y), y == ruleY ? kSilver : 0u) << x << "," << y;
        // The strip right of the row keeps the marker colour, so the rule stops at the row's right
        // edge.
        EXPECT_TRUE(image->All({kWidth, 0, kWidth + 50, image->height()}, kMarker));
    }
}

TEST_F(ActivityRowTest, AnEmptyLineIsDrawnAsNothingButTheBackground) {
    const auto image = Draw("");
    // An empty line leaves the whole row black, the background colour.
    EXPECT_TRUE(image->All(kRow, 0));
}

TEST_F(ActivityRowTest, AnAmpersandIsShownLiterally) {
    // A literal "&" is one more glyph, so the ink reaches further right than "AB". Read as a
    // mnemonic prefix, it would draw "AB" and end at about the same x.
    EXPECT_GT(RightmostInk(*Draw("10:00  A&B")), RightmostInk(*Draw("10:00  AB")));
}

TEST_F(ActivityRowTest, NothingIsDrawnOutsideTheRowHoweverLongTheText) {
    // 200 wide glyphs are far longer than the 300-pixel row.
    const auto image = Draw("10:00  " + std::string(200, 'W'));
    const RECT above{0, 0, kWidth, kActivityRowHeight};
    const RECT below{0, 2 * kActivityRowHeight, kWidth, 3 * kActivityRowHeight};
    const RECT right{kWidth, 0, kWidth + 50, 3 * kActivityRowHeight};
    for (const RECT& outside : {above, below, right}) EXPECT_TRUE(image->All(outside, kMarker));
    EXPECT_FALSE(image->Any(kRow, kMarker));
}

}  // namespace
}  // namespace tresk::win32
