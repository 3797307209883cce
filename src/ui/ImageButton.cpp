/*
 * Draws a push button from three rectangles worked out beforehand. RecalcLayout turns the client
 * size, the picture size and the layout flags into places for the picture, the caption and the
 * focus mark, and DrawItem paints from them without measuring again. SetButtonBitmap and OnSize
 * run the layout; the other setters only store a value, which shows at a later layout or repaint.
 */
#include "ui/ImageButton.h"

#include <algorithm>

#include <QFontDatabase>
#include <QWidget>

#include "platform/DeviceContext.h"
#include "platform/Resources.h"

namespace {

// Distance of the picture and the caption from the edge, of the focus rectangle from the edge,
// and the least distance that centring leaves.
constexpr int kMargin = 6;
// Two pixels less than kMargin, so the focus rectangle runs just outside the caption.
constexpr int kFocusMargin = 4;
constexpr int kMinCentred = 4;

// Half the spare room, but at least kMinCentred: room 20 gives 10, while room 5 gives 4 instead of
// 2.
int Centred(int room) { return room / 2 < kMinCentred ? kMinCentred : room / 2; }

}  // namespace

CImageButton::CImageButton() : m_crCaption(GetSysColor(COLOR_WINDOWTEXT)) {}

CImageButton::~CImageButton() = default;

// The old picture is released before the new one loads, and m_bHasImage turns true only once the
// image list holds the new one, so DrawItem never draws a half-prepared picture.
bool CImageButton::SetButtonBitmap(unsigned resourceId, COLORREF transparent) {
    if (m_bHasImage) {
        m_hDisabledBitmap = QImage();
        m_imageList.DeleteImageList();
        m_bitmap = QImage();
        m_bHasImage = false;
    }
    m_bitmap = LoadBitmapResource(resourceId);
    // On failure the old picture is gone too: repaint now, or it shows until the next repaint.
    if (m_bitmap.isNull()) {
        Invalidate();
        return false;
    }
    m_sizeImage = m_bitmap.size();
    if (!m_imageList.Create(m_sizeImage.width(), m_sizeImage.height(), ILC_MASK | ILC_COLORDDB)) {
        m_bitmap = QImage();
        Invalidate();
        return false;
    }
    m_imageList.Add(m_bitmap, transparent);
    m_bHasImage = true;
    // DrawItem paints the disabled picture from this bitmap and not through the image list, so the
    // transparent colour has to be replaced here.
    m_hDisabledBitmap = CreateMappedBitmap(resourceId, {{transparent, RGB(255, 255, 255)}})
                            .copy(0, 0, m_sizeImage.width(), m_sizeImage.height());
    // Must follow the change of m_sizeImage, from which the rectangles are computed.
    RecalcLayout();
    Invalidate();
    return true;
}

bool CImageButton::SetImageLayout(std::uint32_t layout) {
    m_dwLayout = layout;
    return true;
}

void CImageButton::SetCaptionColor(COLORREF colour) { m_crCaption = colour; }

// With the default flags, a 100 by 40 client and a 16 by 16 picture, the picture spans 6 to 22
// across and 12 to 28 down, the caption 28 to 94 and 6 to 34, the focus rectangle 26 to 96 and 4
// to 36.
void CImageButton::RecalcLayout() {
    m_rcImage.SetRectEmpty();
    m_rcCaption.SetRectEmpty();
    m_rcFocus.SetRectEmpty();
    const QRect client = GetClientRect();
    const int W = client.width();
    const int H = client.height();
    const int w = m_sizeImage.width();
    const int h = m_sizeImage.height();

    // The top left corner is the starting place; the flags below move it along one axis at a time.
    m_rcImage = CRect(kMargin, kMargin, kMargin + w, kMargin + h);
    if (m_dwLayout & IBS_IMAGE_RIGHT) {
        m_rcImage.left = W - w - kMargin;
        m_rcImage.right = m_rcImage.left + w;
    }
    // IBS_VCENTER wins over IBS_IMAGE_BOTTOM, here and again where the caption is placed.
    if (m_dwLayout & IBS_VCENTER) {
        // A client no higher than the picture leaves it at the top margin.
        if (H - h > 0) {
            m_rcImage.top = Centred(H - h);
            m_rcImage.bottom = m_rcImage.top + h;
        }
    } else if (m_dwLayout & IBS_IMAGE_BOTTOM) {
        // A client too low for the picture keeps it at the top margin: height 20 and picture 16
        // would give -2, so 6 is used.
        m_rcImage.top = std::max(H - h - kMargin, kMargin);
        m_rcImage.bottom = m_rcImage.top + h;
    }
    // Comes after the right-edge case and so overrides its left and right.
    if ((m_dwLayout & IBS_HCENTER) && W - w > 0) {
        m_rcImage.left = Centred(W - w);
        m_rcImage.right = m_rcImage.left + w;
    }
    // Without a caption, the caption and focus rectangles stay empty as set at the start.
    if (!(m_dwLayout & IBS_CAPTION)) return;

    // First the vertical extent: full height beside a centred picture, otherwise the strip above
    // or below the picture.
    if (m_dwLayout & IBS_VCENTER) {
        m_rcCaption.top = kMargin;
        m_rcCaption.bottom = H - kMargin;
        m_rcFocus.top = kFocusMargin;
        m_rcFocus.bottom = H - kFocusMargin;
    } else if (m_dwLayout & IBS_IMAGE_BOTTOM) {
        m_rcCaption.top = kMargin;
        m_rcCaption.bottom = m_rcImage.top - kMargin;
        m_rcFocus.top = kFocusMargin;
        m_rcFocus.bottom = m_rcImage.top - kFocusMargin;
    } else {
        m_rcCaption.top = m_rcImage.bottom + kMargin;
        m_rcCaption.bottom = H - kMargin;
        m_rcFocus.top = m_rcImage.bottom + kFocusMargin;
        m_rcFocus.bottom = H - kFocusMargin;
    }

    // Then the horizontal extent: a caption beside the picture ends or starts at its edge, any
    // other takes the full width.
    if ((m_dwLayout & IBS_VCENTER) && (m_dwLayout & IBS_IMAGE_RIGHT)) {
        m_rcCaption.left = kMargin;
        m_rcCaption.right = m_rcImage.left - kMargin;
        m_rcFocus.left = kFocusMargin;
        m_rcFocus.right = m_rcImage.left - kFocusMargin;
    } else if (m_dwLayout & IBS_VCENTER) {
        m_rcCaption.left = m_rcImage.right + kMargin;
        m_rcCaption.right = W - kMargin;
        m_rcFocus.left = m_rcImage.right + kFocusMargin;
        m_rcFocus.right = W - kFocusMargin;
    } else {
        m_rcCaption.left = kMargin;
        m_rcCaption.right = W - kMargin;
        m_rcFocus.left = kFocusMargin;
        m_rcFocus.right = W - kFocusMargin;
    }
}

void CImageButton::DrawItem(const DrawItemRequest& request) {
    if (request.controlType != ODT_BUTTON || !request.painter) return;
    QWidget* parent = m_widget ? m_widget->parentWidget() : nullptr;
    const QFont font =
        parent ? parent->font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);

    CDC dc(request.painter);
    const CRect rect = CRect::FromQRect(request.itemRect);
    const bool focused = request.itemState & ODS_FOCUS;
    const bool disabled = request.itemState & ODS_DISABLED;
    // Also the pixel offset that shifts picture and caption down and right while the button is
    // pressed.
    const int pushed = (request.itemState & ODS_SELECTED) ? 1 : 0;

    dc.FillSolidRect(rect, GetSysColor(COLOR_BTNFACE));
    CRect frame = rect;
    // Leaves a one-pixel ring for the black outline that marks the focused button.
    if (focused) frame.DeflateRect(1);
    CRect inner = frame;
    inner.DeflateRect(3);
    if (!pushed) dc.DrawFrameControl(frame, DFC_BUTTON, DFCS_BUTTONPUSH);

    // The stock black brush.
    const QBrush black(Qt::black);
    if (!disabled) {
        if (focused) dc.FrameRect(rect, black);
        if (pushed) dc.FrameRect(frame, black);
    }
    if (focused) dc.DrawFocusRect((m_dwLayout & IBS_FOCUS_LAYOUT) ? m_rcFocus : inner);

    if (m_bHasImage) {
        const QPoint at(m_rcImage.left + pushed, m_rcImage.top + pushed);
        if (disabled)
            dc.DrawState(at, m_sizeImage, m_hDisabledBitmap, DST_BITMAP | DSS_DISABLED);
        else
            m_imageList.Draw(&dc, 0, at, ILD_NORMAL);
    }

    dc.SelectObject(font);
    const QString caption = QString::fromStdString(GetWindowText());
    // A copy, so that the shifts for drawing do not add up in m_rcCaption.
    CRect text = m_rcCaption;
    text.OffsetRect(pushed, pushed);
    const unsigned format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (disabled) {
        // The light text goes one pixel down and right and is drawn first; the grey text then
        // covers it except for an edge, which gives the embossed look.
        text.OffsetRect(1, 1);
        dc.SetTextColor(GetSysColor(COLOR_WINDOW));
        dc.DrawText(caption, text, format);
        text.OffsetRect(-1, -1);
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc.DrawText(caption, text, format);
    } else {
        dc.SetTextColor(m_crCaption);
        dc.DrawText(caption, text, format);
    }
}

void CImageButton::OnSetFocus() { Invalidate(); }

void CImageButton::OnSysColorChange() { Invalidate(); }

// The size passed in is not used: RecalcLayout reads the client rectangle itself.
void CImageButton::OnSize(int, int) {
    RecalcLayout();
    Invalidate();
}
