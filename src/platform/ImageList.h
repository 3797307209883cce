#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QSize>

#include "platform/DeviceContext.h"
#include "platform/SysColors.h"

constexpr unsigned ILC_MASK = 0x0001;
constexpr unsigned ILC_COLORDDB = 0x00FE;
constexpr unsigned ILD_NORMAL = 0x0000;

// A list of same-sized images. Created with ILC_MASK, each image keeps a mask: the pixels of
// the mask colour given to Add are left out when it is drawn.
class CImageList {
public:
    // Storage grows as images are added, so no initial count or growth step is asked for.
    // Fails for a cell that is not at least 1 x 1.
    bool Create(int cx, int cy, unsigned flags);
    // Adds a bitmap of exactly the cell size; returns its index, or -1.
    int Add(const QImage& bitmap, COLORREF maskColour);
    // ILD_NORMAL: the masked image with its top-left corner at the point.
    bool Draw(CDC* dc, int index, QPoint point, unsigned style) const;
    bool DeleteImageList();
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

private:
    bool m_created = false;
    QSize m_cellSize;
    unsigned m_flags = 0;
    std::vector<QImage> m_images;  // premultiplied ARGB, masked pixels fully transparent
};
