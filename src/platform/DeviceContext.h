#pragma once

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/Rect.h"
#include "platform/SysColors.h"

// Frame controls.
constexpr unsigned DFC_BUTTON = 4;
constexpr unsigned DFCS_BUTTONPUSH = 0x10;

// Disabled-state drawing.
constexpr unsigned DST_BITMAP = 0x4;
constexpr unsigned DSS_NORMAL = 0x0;
constexpr unsigned DSS_DISABLED = 0x20;

// Text drawing.
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_SINGLELINE = 0x20;

// A device context over a painter that is already on its surface: the drawing operations that
// owner-drawn controls use, with their Windows meaning. Rectangles exclude right and bottom.
class CDC {
public:
    explicit CDC(QPainter* painter) : m_painter(painter) {}
    QPainter* GetPainter() const { return m_painter; }

    void FillSolidRect(const CRect& rect, COLORREF colour);
    // DFC_BUTTON with DFCS_BUTTONPUSH: the face filled and the raised 2-pixel 3-D edge (outer
    // highlight and dark shadow, inner light and shadow). Other kinds return false.
    bool DrawFrameControl(const CRect& rect, unsigned type, unsigned state);
    // A 1-pixel frame just inside the rectangle; nothing for an empty rectangle.
    void FrameRect(const CRect& rect, const QBrush& brush);
    // The dotted focus mark: every other pixel of the border inverted, so drawing it twice
    // removes it.
    void DrawFocusRect(const CRect& rect);
    // DST_BITMAP only. DSS_DISABLED embosses: every pixel that is not white is drawn in the
    // highlight colour one pixel right and down, then in the shadow colour in place.
    bool DrawState(QPoint point, QSize size, const QImage& bitmap, unsigned flags);

    // The icon at the system's icon size (SM_CXICON x SM_CYICON), top-left corner at the point.
    void DrawIcon(int x, int y, const QIcon& icon);

    COLORREF SetTextColor(COLORREF colour);
    QFont SelectObject(const QFont& font);
    // Text on a transparent background (the only background mode the program uses), clipped
    // to the rectangle; '&' marks the next character as a mnemonic. Returns the text height,
    // 0 when nothing was drawn.
    int DrawText(const QString& text, const CRect& rect, unsigned format);

private:
    QPainter* m_painter;
    COLORREF m_textColour = 0;
};
