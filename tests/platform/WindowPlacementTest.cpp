/*
 * Checks the corner PlaceBeside picks for a window of a given size, one table row per situation. A
 * row gives the opener, the size, the rectangles already taken, the usable area and the corner
 * expected. Together the rows fix an order of preference: right of the opener, left of it, below
 * it, and at last over it, with a gap of 8 pixels.
 */
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* name;
    QRect opener;
    QSize size;
    std::vector<QRect> taken;
    QRect available;
    QPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class WindowPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacement, BesideTheOpenerCoveringNoneAndInsideTheScreen) {
    const PlacementCase& c = GetParam();
    const QPoint corner = PlaceBeside(c.opener, c.size, c.taken, c.available);
    EXPECT_EQ(corner, c.expected) << corner.x() << ", " << corner.y();
    const QRect placed(corner, c.size);
    // A window larger than the area cannot lie inside it, so the 2500 x 1500 row is checked by its
    // corner alone.
    if (c.size.width() <= c.available.width() && c.size.height() <= c.available.height()) {
        EXPECT_TRUE(c.available.contains(placed));
    }
}

const QRect kScreen(0, 0, 1920, 1200);
// A screen of 1920 x 1200 pixels at scale factor 2, less a panel at the top.
const QRect kScaledScreen(0, 14, 960, 586);

// Right: 100 + 300 + 8 = 408. Left: 1000 - 8 - 700 = 292, as 1608 + 700 passes 1920. On the scaled
// screen below fails too, since 468 + 460 passes 600, so the window is pushed to 960 - 700 = 260.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacement,
    testing::Values(
        PlacementCase{
            "RightOfTheOpener", {100, 100, 300, 200}, {700, 460}, {}, kScreen, {408, 100}},
        PlacementCase{"LeftWhenTheRightIsTooNarrow",
                      {1000, 100, 600, 200},
                      {700, 460},
                      {},
                      kScreen,
                      {292, 100}},
        PlacementCase{"BelowWhenNeitherSideHasRoom",
                      {600, 100, 800, 200},
                      {700, 460},
                      {},
                      kScreen,
                      {600, 308}},
        PlacementCase{"SecondWindowBesideTheFirst",
                      {100, 100, 300, 200},
                      {300, 300},
                      {{408, 100, 700, 460}},
                      kScreen,
                      {100, 308}},
        PlacementCase{"TrainingZoneImageAtScaleTwoStaysOnTheScreen",
                      {100, 100, 478, 360},
                      {700, 460},
                      {},
                      kScaledScreen,
                      {260, 100}},
        PlacementCase{"LargerThanTheScreenShowsItsTopLeftCorner",
                      {100, 100, 300, 200},
                      {2500, 1500},
                      {},
                      kScreen,
                      {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
