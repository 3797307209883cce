#pragma once

#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a new window of that size opens beside the window that opened it (its frame `opener`),
// all in the screen's coordinates: to the right of the opener, else to its left, below or above
// it, and else beside or below one of the windows already open there (`taken`), so that it
// covers none of them; wholly inside the screen's available area `available` in every case. When
// no such place exists it is pushed into the available area, its top left corner first.
QPoint PlaceBeside(const QRect& opener, const QSize& size, const std::vector<QRect>& taken,
                   const QRect& available);
