#pragma once

#include <QRect>

// A rectangle as Windows keeps it: right and bottom are exclusive, so Width() is right - left.
// QRect's right() and bottom() are inclusive; convert only through FromQRect and ToQRect.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    static CRect FromQRect(const QRect& rect) {
        return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
    }
    // An inverted rectangle becomes an empty QRect.
    QRect ToQRect() const { return IsRectEmpty() ? QRect() : QRect(left, top, Width(), Height()); }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr void SetRectEmpty() { left = top = right = bottom = 0; }
    constexpr void DeflateRect(int d) {
        left += d;
        top += d;
        right -= d;
        bottom -= d;
    }
    constexpr void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr bool operator==(const CRect&) const = default;
};
