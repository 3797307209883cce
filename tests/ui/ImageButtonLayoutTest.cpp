/*
 * Checks where the image button puts its picture, caption and focus rectangle for given layout
 * flags and sizes. The parameterised test takes one table row at a time: it sizes a widget,
 * attaches the button, sets flags and picture size, calls RecalcLayout and compares the three
 * rectangles. Two further tests look at the state right after construction and at the setters,
 * whose values reach the picture rectangle with a later RecalcLayout.
 */
#include <gtest/gtest.h>

#include <QSize>
#include <QWidget>

#include "InspectableImageButton.h"
#include "platform/OwnerDrawButton.h"
#include "platform/SysColors.h"

namespace {

struct LayoutCase {
    const char* name;
    std::uint32_t layout;
    QSize client;
    QSize picture;
    // Expected rectangles are given as left, top, right, bottom in the client area, so right minus
    // left is the width: 94 - 62 = 32 in the first case.
    CRect image;
    CRect caption;
    CRect focus;
};

// GoogleTest finds this through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Expected caption and focus rectangle of the cases whose flags lack bit 0x01; in the table a
// caption is laid out exactly where that bit is set.
const CRect kEmpty;

// The layout depends on the client and picture sizes only, so the picture size is set directly
// where no bitmap of the program has it.
class ImageButtonLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ImageButtonLayout, PlacesPictureCaptionAndFocusRectangle) {
    const LayoutCase& c = GetParam();
    OwnerDrawButton widget;
    widget.resize(c.client);
    InspectableImageButton button;
    button.Attach(&widget);
    button.SetImageLayout(c.layout);
    button.m_sizeImage = c.picture;
    // Setting the flags does not move the rectangles, so the layout has to be computed after the
    // flags and the size are in place.
    button.RecalcLayout();
    EXPECT_EQ(button.m_rcImage, c.image);
    EXPECT_EQ(button.m_rcCaption, c.caption);
    EXPECT_EQ(button.m_rcFocus, c.focus);
}

// In the first case the picture's right edge is 100 - 6 = 94, its left 94 - 32 = 62 and its top
// (40 - 32) / 2 = 4. The caption stops 6 before the picture, at 56, and the focus rectangle is the
// caption grown by 2 on each side. Centring keeps at least 4 pixels: height 40 with a picture of
// 35 would give 2 but yields 4. Where the client is no larger than the picture, centring gives way
// to the 6 pixel margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageButtonLayout,
    testing::Values(
        LayoutCase{"CaptionLeftOfPictureAtRight",
                   0x27,
                   {100, 40},
                   {32, 32},
                   {62, 4, 94, 36},
                   {6, 6, 56, 34},
                   {4, 4, 58, 36}},
        LayoutCase{"CaptionUnderPictureCentredAtTop",
                   0x11,
                   {80, 60},
                   {25, 25},
                   {27, 6, 52, 31},
                   {6, 37, 74, 54},
                   {4, 35, 76, 56}},
        LayoutCase{
            "PictureCentredNoCaption", 0x14, {36, 23}, {18, 15}, {9, 4, 27, 19}, kEmpty, kEmpty},
        LayoutCase{"ConstructionLayoutCaptionRightOfPicture",
                   0x25,
                   {100, 40},
                   {32, 32},
                   {6, 4, 38, 36},
                   {44, 6, 94, 34},
                   {42, 4, 96, 36}},
        LayoutCase{"PictureAtBottomCaptionAbove",
                   0x09,
                   {80, 60},
                   {25, 25},
                   {6, 29, 31, 54},
                   {6, 6, 74, 23},
                   {4, 4, 76, 25}},
        LayoutCase{"VCenterOverridesImageBottom",
                   0x0D,
                   {80, 60},
                   {25, 25},
                   {6, 17, 31, 42},
                   {37, 6, 74, 54},
                   {35, 4, 76, 56}},
        LayoutCase{"VerticalCentringKeepsFourPixels",
                   0x14,
                   {40, 40},
                   {20, 35},
                   {10, 4, 30, 39},
                   kEmpty,
                   kEmpty},
        LayoutCase{"HorizontalCentringKeepsFourPixels",
                   0x10,
                   {40, 30},
                   {35, 10},
                   {4, 6, 39, 16},
                   kEmpty,
                   kEmpty},
        LayoutCase{"VCenterClientNoHigherKeepsTopSix",
                   0x04,
                   {40, 30},
                   {20, 30},
                   {6, 6, 26, 36},
                   kEmpty,
                   kEmpty},
        LayoutCase{"HCenterClientNoWiderKeepsLeftSix",
                   0x10,
                   {30, 40},
                   {30, 20},
                   {6, 6, 36, 26},
                   kEmpty,
                   kEmpty},
        LayoutCase{"HCenterClientNoWiderKeepsRightEdge",
                   0x12,
                   {30, 40},
                   {32, 20},
                   {-8, 6, 24, 26},
                   kEmpty,
                   kEmpty},
        // The caption's bottom ends above its top, so no caption can show.
        LayoutCase{"ImageBottomClientTooLowKeepsTopSix",
                   0x09,
                   {80, 30},
                   {25, 32},
                   {6, 6, 31, 38},
                   {6, 6, 74, 0},
                   {4, 4, 76, 2}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ImageButtonConstruction, StartsWithoutImageInLayout0x25AndWindowTextCaption) {
    InspectableImageButton button;
    EXPECT_FALSE(button.m_bHasImage);
    EXPECT_EQ(button.m_dwLayout, 0x25u);
    // The default of QSize itself is (-1, -1), so this pins an explicit zero size.
    EXPECT_EQ(button.m_sizeImage, QSize(0, 0));
    EXPECT_TRUE(button.m_rcImage.IsRectEmpty());
    EXPECT_TRUE(button.m_rcCaption.IsRectEmpty());
    EXPECT_TRUE(button.m_rcFocus.IsRectEmpty());
    EXPECT_EQ(button.m_crCaption, GetSysColor(COLOR_WINDOWTEXT));
}

TEST(ImageButtonConstruction, LayoutAndCaptionColourTakeEffectOnlyWhenLaidOut) {
    OwnerDrawButton widget;
    widget.resize(100, 40);
    InspectableImageButton button;
    button.Attach(&widget);
    ASSERT_TRUE(button.SetButtonBitmap(167, RGB(255, 0, 255)));
    const CRect before = button.m_rcImage;
    EXPECT_TRUE(button.SetImageLayout(0x27));
    button.SetCaptionColor(RGB(200, 0, 0));
    EXPECT_EQ(button.m_rcImage, before);
    // RGB keeps red in the lowest byte, so red 200 with no green or blue is the plain number 200.
    EXPECT_EQ(button.m_crCaption, 200u);
    button.RecalcLayout();
    // The same rectangle as the first table case, which needs a loaded picture of 32 by 32: 100 -
    // 6 - 32 = 62.
    EXPECT_EQ(button.m_rcImage, CRect(62, 4, 94, 36));
}

}  // namespace
