/*
 * Tries the four sides of the opener, then those of each taken window, and returns the first spot
 * that overlaps none of them and fits the available area. If there is none, it clamps the spot
 * right of the opener.
 */
#include "platform/WindowPlacement.h"

#include <algorithm>

namespace {

// The gap between windows, for the window manager's borders.
constexpr int kGap = 8;

}  // namespace

QPoint PlaceBeside(const QRect& opener, const QSize& size, const std::vector<QRect>& taken,
                   const QRect& available) {
    std::vector<QRect> windows{opener};
    windows.insert(windows.end(), taken.begin(), taken.end());
    for (const QRect& anchor : windows) {
        // QRect::right() is left + width - 1, hence the + 1: an opener at x 100, 200 wide, has
        // right() 299, so the new window starts at 308.
        const QPoint candidates[] = {
            {anchor.right() + 1 + kGap, anchor.top()},
            {anchor.left() - kGap - size.width(), anchor.top()},
            {anchor.left(), anchor.bottom() + 1 + kGap},
            {anchor.left(), anchor.top() - kGap - size.height()},
        };
        for (const QPoint& corner : candidates) {
            const QRect place(corner, size);
            const bool free = std::none_of(windows.begin(), windows.end(),
                                           [&](const QRect& r) { return r.intersects(place); });
            if (free && available.contains(place)) return corner;
        }
    }
    // Right of the opener, pushed inside; the top left corner stays visible when it is larger.
    const int x = std::max(available.left(), std::min(opener.right() + 1 + kGap,
                                                      available.right() + 1 - size.width()));
    // The max comes last so that the top edge wins: with available rows 0 to 1079 and a height of
    // 1200, min gives -120 and max gives 0.
    const int y =
        std::max(available.top(), std::min(opener.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}
