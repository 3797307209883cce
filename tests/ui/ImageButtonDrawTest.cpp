/*
 * Draws an owner-drawn image button and compares picture, frame, focus mark and caption with exact
 * pixels. Prepare fixes size, layout flags, bitmap and caption; Render then passes the button a
 * hand-made draw request, so a state needs no real focus or mouse. The later tests show the window
 * and use Grab to see the button after real focus, mouse and palette events. Coordinates in the
 * tests follow from the size, layout value and bitmap given to Prepare, so a change to one of
 * these means working out the points again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "InspectableImageButton.h"
#include "platform/OwnerDrawButton.h"
#include "platform/Resources.h"
#include "platform/SysColors.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

QRgb Sys(int index) { return ToQColor(GetSysColor(index)).rgb(); }
// The colour a focus mark leaves when it inverts the pixel below it: a face of (240, 240, 240)
// becomes (15, 15, 15).
QRgb Inverted(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

// Every pixel of the bitmap at origin: its own colour, or the face where it is magenta.
testing::AssertionResult ShowsPicture(const QImage& shown, unsigned bitmapId, QPoint origin) {
    // Brought to the format of the rendered images, so that the pixel values can be compared
    // directly.
    const QImage bitmap = LoadBitmapResource(bitmapId).convertToFormat(QImage::Format_RGB32);
    const QRgb magenta = ToQColor(kMagenta).rgb();
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb want =
                bitmap.pixel(x, y) == magenta ? Sys(COLOR_BTNFACE) : bitmap.pixel(x, y);
            // The bitmap must fit into the shown image at this origin, or the read falls outside
            // it.
            const QRgb got = shown.pixel(origin + QPoint(x, y));
            if (got != want)
                return testing::AssertionFailure()
                       << "bitmap " << bitmapId << " pixel (" << x << ", " << y << "): expected "
                       << std::hex << want << ", shown " << got;
        }
    }
    return testing::AssertionSuccess();
}

// The pixels of one colour inside a rectangle.
std::vector<QPoint> PixelsOf(const QImage& image, QRgb colour, const CRect& within) {
    std::vector<QPoint> found;
    // The rectangle is cut to the image, and its right and bottom edges are exclusive. Pixels are
    // collected row by row, an order that the pushed caption test relies on when it compares two
    // lists.
    for (int y = std::max(0, within.top); y < std::min(image.height(), within.bottom); ++y)
        for (int x = std::max(0, within.left); x < std::min(image.width(), within.right); ++x)
            if (image.pixel(x, y) == colour) found.emplace_back(x, y);
    return found;
}

// A button in a parent window whose font draws without anti-aliasing, so caption pixels have
// exactly the caption colour.
class ImageButtonDraw : public testing::Test {
protected:
    void SetUp() override {
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        font.setStyleStrategy(QFont::NoAntialias);
        m_parent.setFont(font);
        auto* layout = new QVBoxLayout(&m_parent);
        // Adding the buttons to the layout makes m_parent their owner, so they are not deleted by
        // hand.
        m_widget = new OwnerDrawButton;
        m_other = new QPushButton("other");
        layout->addWidget(m_widget);
        layout->addWidget(m_other);
        // m_button is declared after m_parent and so is destroyed first, while the attached widget
        // still exists.
        m_button.Attach(m_widget);
    }

    // The size, caption and flags are in place before the layout is worked out. A failed ASSERT
    // ends just this helper; the calling test runs on.
    void Prepare(std::uint32_t layout, unsigned bitmap, QSize size, const char* caption) {
        m_widget->setFixedSize(size);
        m_widget->setText(caption);
        m_button.SetImageLayout(layout);
        ASSERT_TRUE(m_button.SetButtonBitmap(bitmap, kMagenta));
        m_button.RecalcLayout();  // a hidden widget gets its resize event only when shown
    }

    QImage Render(unsigned state, unsigned controlType = ODT_BUTTON) {
        QImage image(m_widget->size(), QImage::Format_RGB32);
        // A background that the button is not expected to use, so a spot it leaves undrawn stands
        // out.
        image.fill(Qt::darkCyan);
        QPainter painter(&image);
        DrawItemRequest request;
        request.controlType = controlType;
        // The state bits go in as given, which allows combinations such as disabled and pushed
        // that are hard to reach with real events.
        request.itemState = state;
        request.painter = &painter;
        request.itemRect = m_widget->rect();
        m_button.DrawItem(request);
        return image;
    }

    // Goes through the widget's own painting, so the real focus and pressed state decide the look,
    // unlike in Render.
    QImage Grab() { return m_widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A widget gets keyboard focus just in an active window. Returns false if the window does not
    // become active in time.
    bool ShowActive() {
        m_parent.show();
        m_parent.activateWindow();
        return QTest::qWaitForWindowActive(&m_parent);
    }

    QWidget m_parent;
    OwnerDrawButton* m_widget = nullptr;
    QPushButton* m_other = nullptr;
    InspectableImageButton m_button;
};

// --- the picture ------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    unsigned state;
    // How far the picture moves right and down in this state, in pixels.
    int offset;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class ImageButtonPicture : public ImageButtonDraw,
                           public testing::WithParamInterface<PictureCase> {};

TEST_P(ImageButtonPicture, DrawnAtLaidOutPlaceWithMagentaShowingFace) {
    // With layout 0x27 on 100 x 40 the 32 x 32 picture covers x 62 to 93 and y 4 to 35, centred in
    // height: (40 - 32) / 2 = 4.
    Prepare(0x27, 167, {100, 40}, "Image View");
    const QImage shown = Render(GetParam().state);
    // In the pushed states the origin becomes (63, 5).
    EXPECT_TRUE(ShowsPicture(shown, 167, QPoint(62, 4) + QPoint(1, 1) * GetParam().offset));
    // The mask colour must not show through anywhere on the button, not just inside the picture.
    EXPECT_TRUE(PixelsOf(shown, ToQColor(kMagenta).rgb(), {0, 0, 100, 40}).empty());
}

INSTANTIATE_TEST_SUITE_P(States, ImageButtonPicture,
                         testing::Values(PictureCase{"Normal", 0, 0},
                                         PictureCase{"Focused", ODS_FOCUS, 0},
                                         PictureCase{"Pushed", ODS_SELECTED, 1},
                                         PictureCase{"PushedFocused", ODS_SELECTED | ODS_FOCUS, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageButtonDraw, SaveBitmapHasNoTransparentPixelAndShowsWhole) {
    Prepare(0x11, 149, {80, 60}, "Save");
    // The picture is 25 pixels wide, so on 80 pixels it starts at (80 - 25) / 2 = 27, rounded
    // down.
    EXPECT_TRUE(ShowsPicture(Render(0), 149, {27, 6}));
}

TEST_F(ImageButtonDraw, DisabledPictureIsEmbossedInShadowOverHighlight) {
    Prepare(0x27, 169, {100, 40}, "Load");
    const QImage shown = Render(ODS_DISABLED);
    const QImage ball = LoadBitmapResource(169).convertToFormat(QImage::Format_RGB32);
    // The point checked next must be ink; a transparent pixel would show the face and not the
    // shadow.
    ASSERT_NE(ball.pixel(16, 16), ToQColor(kMagenta).rgb());
    EXPECT_EQ(shown.pixel(62 + 16, 4 + 16), Sys(COLOR_BTNSHADOW));
    // The ball's lowest row is ink; the highlight copy shows one pixel below it.
    int bottom = 31;
    while (ball.pixel(16, bottom) == ToQColor(kMagenta).rgb()) --bottom;
    // Column 16 has no ink below the row found, so the shadow copy leaves this point free and the
    // highlight copy, drawn one pixel off, is seen.
    EXPECT_EQ(shown.pixel(62 + 16, 4 + bottom + 1), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shown.pixel(62, 4), Sys(COLOR_BTNFACE));  // transparent corner
}

// --- face, frame and outlines -----------------------------------------------------------------

enum class Edge { Face, Light, Highlight, Black };

struct FrameCase {
    const char* name;
    unsigned state;
    Edge outer;   // the button rectangle's top row
    Edge second;  // the second column, where a focused button's frame begins
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class ImageButtonFrame : public ImageButtonDraw, public testing::WithParamInterface<FrameCase> {};

TEST_P(ImageButtonFrame, RaisedFrameOrBlackOutline) {
    Prepare(0x11, 149, {80, 60}, "Save");
    const QImage shown = Render(GetParam().state);
    // Looks the colour up when the test runs, as system colours depend on the palette. Black
    // leaves the switch and gets the final return.
    auto colour = [](Edge e) {
        switch (e) {
            case Edge::Face:
                return Sys(COLOR_BTNFACE);
            case Edge::Light:
                return Sys(COLOR_3DLIGHT);
            case Edge::Highlight:
                return Sys(COLOR_BTNHIGHLIGHT);
            case Edge::Black:
                break;
        }
        return qRgb(0, 0, 0);
    };
    EXPECT_EQ(shown.pixel(40, 0), colour(GetParam().outer));
    EXPECT_EQ(shown.pixel(1, 30), colour(GetParam().second));
    // Row 33 lies below the picture, which ends before row 31, and above the caption's focus
    // rectangle, which starts at row 35. It must show plain face in all the states listed.
    EXPECT_EQ(shown.pixel(40, 33), Sys(COLOR_BTNFACE));
}

// A focused button has a black outline in column 0, which moves the raised frame in by one: column
// 1 then holds the frame's outer highlight instead of its inner light line. Pushed buttons have no
// raised frame, so column 1 is face, or black when focus adds a second line. Disabled buttons get
// no black, but focus still moves the frame in, leaving face outside.
INSTANTIATE_TEST_SUITE_P(
    States, ImageButtonFrame,
    testing::Values(
        FrameCase{"Normal", 0, Edge::Highlight, Edge::Light},
        FrameCase{"Focused", ODS_FOCUS, Edge::Black, Edge::Highlight},
        FrameCase{"Pushed", ODS_SELECTED, Edge::Black, Edge::Face},
        FrameCase{"PushedFocused", ODS_SELECTED | ODS_FOCUS, Edge::Black, Edge::Black},
        FrameCase{"Disabled", ODS_DISABLED, Edge::Highlight, Edge::Light},
        FrameCase{"DisabledFocused", ODS_DISABLED | ODS_FOCUS, Edge::Face, Edge::Highlight},
        FrameCase{"DisabledPushed", ODS_DISABLED | ODS_SELECTED, Edge::Face, Edge::Face}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageButtonDraw, FocusMarkFollowsFocusLayoutFlag) {
    // 0x11: on the button inset by 4, not on the laid-out focus rectangle (4, 35, 76, 56).
    Prepare(0x11, 149, {80, 60}, "Save");
    QImage shown = Render(ODS_FOCUS);
    // 80 x 60 inset by 4 gives (4, 4, 76, 56), whose last pixel is (75, 55). Both corners fall on
    // dots: 71 + 51 = 122 steps is even.
    EXPECT_EQ(shown.pixel(4, 4), Inverted(Sys(COLOR_BTNFACE)));
    EXPECT_EQ(shown.pixel(75, 55), Inverted(Sys(COLOR_BTNFACE)));
    EXPECT_EQ(shown.pixel(5, 35), Sys(COLOR_BTNFACE));
    EXPECT_EQ(Render(0).pixel(4, 4), Sys(COLOR_BTNFACE));

    // 0x27: on the laid-out focus rectangle (4, 4, 58, 36).
    Prepare(0x27, 167, {100, 40}, "Image View");
    shown = Render(ODS_FOCUS);
    // Points are chosen on dots of the pattern: (57, 5) is 53 + 1 = 54 steps from the corner (4,
    // 4), and (4, 34) is 30.
    EXPECT_EQ(shown.pixel(57, 5), Inverted(Sys(COLOR_BTNFACE)));
    EXPECT_EQ(shown.pixel(4, 34), Inverted(Sys(COLOR_BTNFACE)));
    EXPECT_EQ(shown.pixel(95, 35), Sys(COLOR_BTNFACE));  // where R inset by 4 would put it
}

TEST_F(ImageButtonDraw, RequestForAnotherControlTypeDrawsNothing) {
    Prepare(0x27, 167, {100, 40}, "Image View");
    // Type 2 is not ODT_BUTTON, so the request is ignored and all 100 x 40 = 4000 pixels keep the
    // background.
    const QImage untouched = Render(0, 2);
    EXPECT_EQ(PixelsOf(untouched, QColor(Qt::darkCyan).rgb(), {0, 0, 100, 40}).size(), 4000u);
}

// --- the caption ------------------------------------------------------------------------------

TEST_F(ImageButtonDraw, CaptionInItsColourInsideCaptionRectangleMovedWhenPushed) {
    // A colour found nowhere else on the button, so each pixel of it can be counted as caption.
    m_button.SetCaptionColor(RGB(200, 0, 0));
    Prepare(0x27, 167, {100, 40}, "Image View");
    const QRgb red = qRgb(200, 0, 0);
    const std::vector<QPoint> normal = PixelsOf(Render(0), red, {0, 0, 100, 40});
    ASSERT_FALSE(normal.empty());
    for (const QPoint& p : normal) {
        // The limits are those of the caption rectangle (6, 6, 56, 34), with right and bottom
        // exclusive.
        ASSERT_GE(p.x(), 6);
        ASSERT_LT(p.x(), 56);
        ASSERT_GE(p.y(), 6);
        ASSERT_LT(p.y(), 34);
    }
    std::vector<QPoint> shifted;
    for (const QPoint& p : normal) shifted.push_back(p + QPoint(1, 1));
    // The whole lists are compared. Moving each point by (1, 1) keeps the row order, so equal
    // lists mean the same glyph shapes one pixel right and down.
    EXPECT_EQ(PixelsOf(Render(ODS_SELECTED), red, {0, 0, 100, 40}), shifted);
}

TEST_F(ImageButtonDraw, DisabledCaptionEmbossedInWindowAndGreyTextColours) {
    m_button.SetCaptionColor(RGB(200, 0, 0));
    Prepare(0x27, 167, {100, 40}, "Image View");
    // If the two colours were equal, finding both below would prove nothing about the embossing.
    ASSERT_NE(Sys(COLOR_WINDOW), Sys(COLOR_GRAYTEXT));
    const QImage shown = Render(ODS_DISABLED);
    // One pixel wider and lower than the caption rectangle, to leave room for the copy that is
    // drawn one pixel off.
    const CRect caption{6, 6, 57, 35};
    EXPECT_TRUE(PixelsOf(shown, qRgb(200, 0, 0), caption).empty());
    const auto grey = PixelsOf(shown, Sys(COLOR_GRAYTEXT), caption);
    const auto window = PixelsOf(shown, Sys(COLOR_WINDOW), caption);
    EXPECT_FALSE(grey.empty());
    EXPECT_FALSE(window.empty());
}

TEST_F(ImageButtonDraw, NoCaptionWithoutCaptionFlagEvenWithWindowText) {
    Prepare(0x14, 147, {36, 23}, "Browse");
    const QImage shown = Render(0);
    // The area leaves out the two-pixel frame: 36 - 2 = 34 and 23 - 2 = 21. Window text is the
    // caption's default colour.
    EXPECT_TRUE(PixelsOf(shown, Sys(COLOR_WINDOWTEXT), {2, 2, 34, 21}).empty());
    EXPECT_TRUE(ShowsPicture(shown, 147, {9, 4}));
}

// --- bitmap changes ---------------------------------------------------------------------------

TEST_F(ImageButtonDraw, MissingBitmapFailsLeavesNoImageAndKeepsLayout) {
    Prepare(0x27, 167, {100, 40}, "Image View");
    // The failed load drops the picture but leaves both rectangles as the 32 x 32 bitmap had set
    // them, so the caption does not jump.
    EXPECT_FALSE(m_button.SetButtonBitmap(9999, kMagenta));
    EXPECT_FALSE(m_button.m_bHasImage);
    EXPECT_EQ(m_button.m_rcImage, CRect(62, 4, 94, 36));
    EXPECT_EQ(m_button.m_rcCaption, CRect(6, 6, 56, 34));
    const QImage shown = Render(0);
    // The place of the lost picture is filled with face: 94 - 62 and 36 - 4 are both 32, so 1024
    // pixels.
    EXPECT_EQ(PixelsOf(shown, Sys(COLOR_BTNFACE), {62, 4, 94, 36}).size(), 32u * 32u);

    // A button that never had a picture has no earlier layout to keep, so its image rectangle
    // stays empty.
    InspectableImageButton fresh;
    OwnerDrawButton widget;
    fresh.Attach(&widget);
    EXPECT_FALSE(fresh.SetButtonBitmap(0, kMagenta));
    EXPECT_FALSE(fresh.m_bHasImage);
    EXPECT_TRUE(fresh.m_rcImage.IsRectEmpty());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Returning false lets the event go on to the widget, so counting does not change the
    // painting.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(ImageButtonDraw, MissingBitmapAfterAPictureRepaintsAtOnce) {
    Prepare(0x27, 167, {100, 40}, "Image View");
    ASSERT_TRUE(ShowActive());
    PaintCounter counter(m_widget);
    QTest::qWait(50);  // the first paints are done
    const int before = counter.paints;
    EXPECT_FALSE(m_button.SetButtonBitmap(9999, kMagenta));
    // Nothing but the failed call happens after the count was taken, so a higher count means that
    // the button asked for the repaint itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, 500))
        << "the old picture would stay on screen";
    EXPECT_EQ(PixelsOf(Grab(), Sys(COLOR_BTNFACE), {62, 4, 94, 36}).size(), 32u * 32u);
}

TEST_F(ImageButtonDraw, NewBitmapReplacesOldAndRelaysOut) {
    Prepare(0x11, 167, {80, 60}, "Eigens");
    // No RecalcLayout follows, because setting a bitmap must work out the layout by itself. The 25
    // x 25 picture now runs from 27 to 52 and from 6 to 31.
    ASSERT_TRUE(m_button.SetButtonBitmap(149, kMagenta));
    EXPECT_EQ(m_button.m_sizeImage, QSize(25, 25));
    EXPECT_EQ(m_button.m_rcImage, CRect(27, 6, 52, 31));
    EXPECT_TRUE(ShowsPicture(Render(0), 149, {27, 6}));
}

// --- through real events ----------------------------------------------------------------------

TEST_F(ImageButtonDraw, FocusMarkShownWhileFocusedOnly) {
    Prepare(0x11, 149, {80, 60}, "Save");
    ASSERT_TRUE(ShowActive());
    m_widget->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_widget->hasFocus(); }));
    EXPECT_EQ(Grab().pixel(4, 4), Inverted(Sys(COLOR_BTNFACE)));
    // Focus goes to the second button, which is there to take it away from the first.
    m_other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_other->hasFocus(); }));
    EXPECT_EQ(Grab().pixel(4, 4), Sys(COLOR_BTNFACE));
}

TEST_F(ImageButtonDraw, MousePressShowsPushedLook) {
    Prepare(0x11, 149, {80, 60}, "Save");
    ASSERT_TRUE(ShowActive());
    QTest::mousePress(m_widget, Qt::LeftButton);
    ASSERT_TRUE(m_widget->isDown());
    // Grabbed while the mouse button is held, as the release ends the pushed look.
    const QImage pushed = Grab();
    QTest::mouseRelease(m_widget, Qt::LeftButton);
    EXPECT_EQ(pushed.pixel(40, 0), qRgb(0, 0, 0));
    // Pushed, the picture sits one pixel right and down of (27, 6); after the release it must be
    // back.
    EXPECT_TRUE(ShowsPicture(pushed, 149, {28, 7}));
    EXPECT_TRUE(ShowsPicture(Grab(), 149, {27, 6}));
}

class ImageButtonSysColours : public ImageButtonDraw {
protected:
    void SetUp() override {
        ImageButtonDraw::SetUp();
        m_saved = QApplication::palette();
    }
    // Runs even when an ASSERT ends the test early, so a changed palette does not reach later
    // tests.
    void TearDown() override { QApplication::setPalette(m_saved); }
    QPalette m_saved;
};

TEST_F(ImageButtonSysColours, PaletteChangeRepaintsFaceWhileCaptionKeepsItsColour) {
    // Must be read before the palette changes, since Sys follows the palette.
    const QRgb oldText = Sys(COLOR_WINDOWTEXT);
    Prepare(0x27, 167, {100, 40}, "Image View");
    ASSERT_TRUE(ShowActive());

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    m_widget->installEventFilter(&counter);
    // Handles the paints still waiting from showing the window, so that the count started below
    // belongs to the palette change.
    QApplication::processEvents();
    counter.paints = 0;

    QPalette changed = m_saved;
    changed.setColor(QPalette::Button, QColor(10, 120, 200));
    changed.setColor(QPalette::Text, QColor(0, 160, 0));
    QApplication::setPalette(changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));

    EXPECT_EQ(Sys(COLOR_BTNFACE), qRgb(10, 120, 200));
    const QImage shown = Grab();
    // Column 3 is inside the frame and left of the focus and caption rectangles, so it shows plain
    // face.
    EXPECT_EQ(shown.pixel(3, 20), qRgb(10, 120, 200));
    // The button holds its caption colour as a value and does not look it up again. The old text
    // colour must therefore still be drawn, and the new green must not appear.
    EXPECT_EQ(m_button.m_crCaption, ToColorRef(QColor(oldText)));
    EXPECT_FALSE(PixelsOf(shown, oldText, {6, 6, 56, 34}).empty());
    EXPECT_TRUE(PixelsOf(shown, qRgb(0, 160, 0), {6, 6, 56, 34}).empty());
}

}  // namespace
