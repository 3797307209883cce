/*
 * Checks the drawing layer down to single pixels: colour packing, system colours, rectangles,
 * device context calls and the masked image list. The Surface tests draw through m_dc on a small
 * white image and then read it back, mostly after Done has ended the painter. Whatever stays white
 * was not touched, so counting the pixels that are not white also finds drawing outside the
 * intended area. Rectangles given to the device context exclude their right and bottom edges,
 * while QRect::right and QRect::bottom include them; keep the two apart when changing coordinates.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "platform/DeviceContext.h"
#include "platform/ImageList.h"
#include "platform/SysColors.h"

namespace {

// Expected colours are read from the current palette, so the tests do not depend on a theme. rgb()
// yields the same opaque format as pixel() on an RGB32 image.
QRgb Sys(int index) { return ToQColor(GetSysColor(index)).rgb(); }

// A white 40 x 20 surface with a device context on it.
class Surface : public testing::Test {
protected:
    Surface() : m_image(40, 20, QImage::Format_RGB32) {
        m_image.fill(Qt::white);
        m_painter.begin(&m_image);
    }
    // Ends the painter before the image is read; nothing can be drawn through m_dc afterwards.
    const QImage& Done() {
        m_painter.end();
        return m_image;
    }
    // The area must lie within the image. Both loops include the last row and column: QRect(5, 5,
    // 14, 6) covers x 5 to 18 and y 5 to 10.
    int CountNot(QRgb colour, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += m_image.pixel(x, y) != colour;
        return count;
    }

    // The member order matters: m_dc points to m_painter, and the painter must be destroyed before
    // the image it draws on.
    QImage m_image;
    QPainter m_painter;
    CDC m_dc{&m_painter};
};

TEST(ColorRef, PacksRedLowAndConvertsBothWays) {
    // Red sits in the lowest byte: 1 + (2 << 8) + (3 << 16) is 0x030201, the reverse of QRgb's
    // order.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(RGB(255, 0, 255), 0xFF00FFu);
    EXPECT_EQ(GetRValue(200), 200);
    EXPECT_EQ(ToQColor(RGB(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(ToColorRef(QColor(10, 20, 30)), RGB(10, 20, 30));
}

TEST(SysColors, FollowTheApplicationPalette) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(1, 2, 3));
    // Grey text is taken from the Text role of the disabled group, not from the active one.
    changed.setColor(QPalette::Disabled, QPalette::Text, QColor(4, 5, 6));
    QApplication::setPalette(changed);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), RGB(4, 5, 6));
    // An unknown index gives 0, which is black.
    EXPECT_EQ(GetSysColor(999), 0u);
    QApplication::setPalette(saved);
}

TEST(Rect, ExclusiveEdgesConvertToAndFromQRect) {
    // 2 + 10 gives right 12 and 3 + 5 gives bottom 8, one more than QRect::right() and
    // QRect::bottom() would report.
    EXPECT_EQ(CRect::FromQRect(QRect(2, 3, 10, 5)), CRect(2, 3, 12, 8));
    EXPECT_EQ(CRect(2, 3, 12, 8).ToQRect(), QRect(2, 3, 10, 5));
    // Bottom 0 lies above top 6, so the height is -6 and Qt counts the rectangle as empty.
    EXPECT_TRUE(CRect(6, 6, 74, 0).ToQRect().isEmpty());
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
}

TEST_F(Surface, FillAndFrameStayInsideExclusiveEdges) {
    m_dc.FillSolidRect({0, 0, 3, 2}, RGB(255, 0, 0));
    // The frame's pixels run from x 10 to 15 and y 2 to 6; column 16 and row 7 must stay white.
    m_dc.FrameRect({10, 2, 16, 7}, QBrush(Qt::black));
    m_dc.FrameRect({20, 5, 20, 9}, QBrush(Qt::black));  // empty: nothing
    const QImage& image = Done();
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
    for (QPoint p : {QPoint(10, 2), QPoint(15, 2), QPoint(10, 6), QPoint(15, 6), QPoint(12, 6)})
        EXPECT_EQ(image.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(16, 2), QPoint(10, 7), QPoint(12, 4), QPoint(20, 5)})
        EXPECT_EQ(image.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
}

TEST_F(Surface, PushButtonFrameHasTwoPixelRaisedEdge) {
    EXPECT_TRUE(m_dc.DrawFrameControl({0, 0, 40, 20}, DFC_BUTTON, DFCS_BUTTONPUSH));
    // A control type other than the button is refused, and the checks below show the frame drawn
    // before it intact.
    EXPECT_FALSE(m_dc.DrawFrameControl({0, 0, 40, 20}, 3, 0));
    const QImage& image = Done();
    EXPECT_EQ(image.pixel(0, 0), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(image.pixel(1, 1), Sys(COLOR_3DLIGHT));
    EXPECT_EQ(image.pixel(39, 19), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(image.pixel(38, 18), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(image.pixel(39, 0), Sys(COLOR_3DDKSHADOW));  // the right edge runs to the top
    EXPECT_EQ(image.pixel(20, 10), Sys(COLOR_BTNFACE));
}

TEST_F(Surface, FocusRectIsDottedAndSecondDrawRemovesIt) {
    m_dc.DrawFocusRect({4, 4, 20, 12});
    // Read while the painter is still active, because the second draw below needs it. Dots fall
    // where the steps from the top left corner add up to an even number: (19, 11) is 15 + 7 = 22
    // and dark, (18, 11) is 21 and stays white. A corner inverted by both of its edges would turn
    // white again.
    EXPECT_EQ(m_image.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(m_image.pixel(5, 4), qRgb(255, 255, 255));
    EXPECT_EQ(m_image.pixel(19, 11), qRgb(0, 0, 0));  // the corner, inverted once
    EXPECT_EQ(m_image.pixel(18, 11), qRgb(255, 255, 255));
    EXPECT_EQ(m_image.pixel(19, 5), qRgb(0, 0, 0));
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), QRect(5, 5, 14, 6)), 0) << "inside untouched";
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), QRect(20, 0, 20, 20)), 0) << "right edge exclusive";
    // Drawing inverts pixels, so the same rectangle drawn twice restores the surface.
    m_dc.DrawFocusRect({4, 4, 20, 12});
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), m_image.rect()), 0);
}

TEST_F(Surface, DisabledStateEmbossesNonWhitePixels) {
    QImage bitmap(4, 4, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setPixel(1, 1, qRgb(0, 0, 200));
    // The one ink pixel (1, 1) lands on (11, 11) in shadow colour, with a highlight copy one pixel
    // right and down at (12, 12). White pixels of the bitmap leave no trace.
    EXPECT_TRUE(m_dc.DrawState({10, 10}, {4, 4}, bitmap, DST_BITMAP | DSS_DISABLED));
    const QImage& image = Done();
    EXPECT_EQ(image.pixel(11, 11), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(image.pixel(12, 12), Sys(COLOR_BTNHIGHLIGHT));
    // Two pixels are drawn, but a white highlight cannot be told from the surface, so the count is
    // then 1.
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), image.rect()),
              1 + (Sys(COLOR_BTNHIGHLIGHT) != qRgb(255, 255, 255)));
}

TEST_F(Surface, TextIsCentredAndClippedToItsRectangle) {
    m_dc.SetTextColor(RGB(0, 0, 0));
    // The text is too wide for 20 pixels and, being centred, would spill over on both sides
    // without clipping.
    m_dc.DrawText("WWWWWWWWWWWW", {10, 2, 30, 18}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Bottom 5 is above top 10, so nothing may appear; the check of columns 0 to 9 covers it.
    m_dc.DrawText("W", {0, 10, 8, 5}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);  // inverted
    Done();
    EXPECT_GT(CountNot(qRgb(255, 255, 255), QRect(10, 2, 20, 16)), 0);
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), QRect(0, 0, 10, 20)), 0);
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), QRect(30, 0, 10, 20)), 0);
}

TEST_F(Surface, MaskedImageListLeavesMaskColourOut) {
    CImageList list;
    EXPECT_FALSE(list.Create(0, 4, ILC_MASK | ILC_COLORDDB));
    ASSERT_TRUE(list.Create(4, 4, ILC_MASK | ILC_COLORDDB));
    QImage bitmap(4, 4, QImage::Format_RGB32);
    bitmap.fill(qRgb(255, 0, 255));
    bitmap.setPixel(2, 3, qRgb(0, 128, 0));
    // One pixel wider than the list's images, so it is refused. It takes up no index, as the next
    // Add still gets 0.
    EXPECT_EQ(list.Add(QImage(5, 4, QImage::Format_RGB32), RGB(255, 0, 255)), -1);
    EXPECT_EQ(list.Add(bitmap, RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 1);
    EXPECT_TRUE(list.Draw(&m_dc, 0, {20, 10}, ILD_NORMAL));
    EXPECT_FALSE(list.Draw(&m_dc, 1, {20, 10}, ILD_NORMAL));
    const QImage& image = Done();
    // Pixel (2, 3) drawn at (20, 10) lands on (22, 13). The other 15 pixels have the mask colour
    // and leave the surface white.
    EXPECT_EQ(image.pixel(22, 13), qRgb(0, 128, 0));
    EXPECT_EQ(CountNot(qRgb(255, 255, 255), image.rect()), 1);
}

}  // namespace
