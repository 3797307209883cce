/*
 * Draws Windows-style control parts through a borrowed QPainter, converting each COLORREF to a Qt
 * colour as it is used. The painter changes made for the focus mark and for text are undone by
 * save and restore. A font selected here stays on the painter, while the text colour is kept in
 * the CDC and applied on each DrawText.
 */
#include "platform/DeviceContext.h"

#include "platform/SystemMetrics.h"

namespace {

// The light lines stop one pixel short, so the dark lines own the top-right and bottom-left
// corners. For a rectangle from 0,0 to 10,10 the top line covers x 0 to 8 and the right line fills
// x 9 from y 0 to 9.
void DrawEdgeLines(QPainter* painter, const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
    if (r.IsRectEmpty()) return;
    const QColor light = ToQColor(topLeft);
    const QColor dark = ToQColor(bottomRight);
    painter->fillRect(QRect(r.left, r.top, r.Width() - 1, 1), light);
    painter->fillRect(QRect(r.left, r.top, 1, r.Height() - 1), light);
    painter->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), dark);
    painter->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), dark);
}

// The pixels of the image that are not white, in one colour; the rest transparent.
QImage Ink(const QImage& image, COLORREF colour) {
    // In RGB32 the alpha byte is 255, so the comparison with qRgb below is exact: 255,255,255
    // becomes transparent, while 254,255,255 is inked.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage ink(source.size(), QImage::Format_ARGB32);
    const QRgb inked = ToQColor(colour).rgb();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(ink.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = in[x] == qRgb(255, 255, 255) ? qRgba(0, 0, 0, 0) : inked;
    }
    return ink;
}

}  // namespace

void CDC::DrawIcon(int x, int y, const QIcon& icon) {
    const QSize size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    m_painter->drawPixmap(x, y, icon.pixmap(size));
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    if (!rect.IsRectEmpty()) m_painter->fillRect(rect.ToQRect(), ToQColor(colour));
}

bool CDC::DrawFrameControl(const CRect& rect, unsigned type, unsigned state) {
    if (type != DFC_BUTTON || state != DFCS_BUTTONPUSH) return false;
    FillSolidRect(rect, GetSysColor(COLOR_BTNFACE));
    DrawEdgeLines(m_painter, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    CRect inner = rect;
    inner.DeflateRect(1);
    DrawEdgeLines(m_painter, inner, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    return true;
}

void CDC::FrameRect(const CRect& rect, const QBrush& brush) {
    if (rect.IsRectEmpty()) return;
    const QRect r = rect.ToQRect();
    m_painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), brush);
    // QRect::bottom() is top + height - 1, the last row inside: row 9 for top 0 and height 10.
    m_painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), brush);
    m_painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), brush);
    m_painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), brush);
}

void CDC::DrawFocusRect(const CRect& rect) {
    if (rect.IsRectEmpty()) return;
    m_painter->save();
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Each border pixel is inverted at most once, corners included, or it would cancel out.
    auto dot = [this](int x, int y) {
        // Parity comes from the coordinates, not from the distance along the border, so the dots
        // keep alternating round the corners: 0,0 is drawn, 1,0 and 0,1 are not.
        if ((x + y) % 2 == 0) m_painter->fillRect(QRect(x, y, 1, 1), Qt::white);
    };
    for (int x = rect.left; x < rect.right; ++x) {
        dot(x, rect.top);
        // With a height of 1 the top and bottom rows coincide, and a second pass would erase the
        // dots.
        if (rect.Height() > 1) dot(x, rect.bottom - 1);
    }
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        dot(rect.left, y);
        if (rect.Width() > 1) dot(rect.right - 1, y);
    }
    m_painter->restore();
}

bool CDC::DrawState(QPoint point, QSize size, const QImage& bitmap, unsigned flags) {
    // The low four bits hold the kind of image and the state lies above them: 0x24 is DST_BITMAP
    // with DSS_DISABLED.
    if ((flags & 0xF) != DST_BITMAP || bitmap.isNull()) return false;
    // Another size cuts from the top-left corner; nothing is scaled.
    const QImage part = bitmap.size() == size ? bitmap : bitmap.copy(QRect(QPoint(0, 0), size));
    if (!(flags & DSS_DISABLED)) {
        m_painter->drawImage(point, part);
        return true;
    }
    // The highlight goes first so that the shadow covers it where the two overlap.
    m_painter->drawImage(point + QPoint(1, 1), Ink(part, GetSysColor(COLOR_BTNHIGHLIGHT)));
    m_painter->drawImage(point, Ink(part, GetSysColor(COLOR_BTNSHADOW)));
    return true;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF previous = m_textColour;
    m_textColour = colour;
    return previous;
}

QFont CDC::SelectObject(const QFont& font) {
    const QFont previous = m_painter->font();
    m_painter->setFont(font);
    return previous;
}

int CDC::DrawText(const QString& text, const CRect& rect, unsigned format) {
    if (rect.IsRectEmpty() || text.isEmpty()) return 0;
    int alignment = Qt::TextShowMnemonic;
    alignment |= (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    // DT_VCENTER counts only together with DT_SINGLELINE; alone it leaves the text at the top.
    alignment |=
        (format & DT_VCENTER) && (format & DT_SINGLELINE) ? Qt::AlignVCenter : Qt::AlignTop;
    m_painter->save();
    m_painter->setClipRect(rect.ToQRect(), Qt::IntersectClip);
    m_painter->setPen(ToQColor(m_textColour));
    QRect bounds;
    m_painter->drawText(rect.ToQRect(), alignment, text, &bounds);
    m_painter->restore();
    return bounds.height();
}
