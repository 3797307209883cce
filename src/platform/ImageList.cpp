#include "platform/ImageList.h"

bool CImageList::Create(int cx, int cy, unsigned flags) {
    if (cx < 1 || cy < 1) return false;
    m_images.clear();
    m_cellSize = QSize(cx, cy);
    m_flags = flags;
    m_created = true;
    return true;
}

int CImageList::Add(const QImage& bitmap, COLORREF maskColour) {
    if (!m_created || bitmap.size() != m_cellSize) return -1;
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (m_flags & ILC_MASK) {
        const QRgb masked =
            qRgb(GetRValue(maskColour), GetGValue(maskColour), GetBValue(maskColour));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == masked) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    m_images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return GetImageCount() - 1;
}

bool CImageList::Draw(CDC* dc, int index, QPoint point, unsigned style) const {
    if (!dc || style != ILD_NORMAL || index < 0 || index >= GetImageCount()) return false;
    dc->GetPainter()->drawImage(point, m_images[index]);
    return true;
}

bool CImageList::DeleteImageList() {
    const bool had = m_created;
    m_images.clear();
    m_created = false;
    return had;
}
