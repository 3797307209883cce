#pragma once

#include <string>

#include <QFont>
#include <QRect>

// The dialog font's average character width and its height, in pixels. Dialog units are
// quarters of the width and eighths of the height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// The font a template's font stands for here. "MS Sans Serif" is not on Linux; DejaVu Sans
// Condensed at 5/4 pixel per point (8 pt -> 10 px) has base units of 6 x 13 as the original has,
// so the layouts keep their proportions, and its narrow letters fit the labels that were sized
// for the original's (plain DejaVu Sans clips "Picture 4" and "Information").
QFont DialogFont(const std::string& family, int pointSize);

// Measured as Windows does: the width of the 52 letters A-Z a-z, (width + 26) / 52, and the
// font's height.
DialogBaseUnits MeasureDialogBaseUnits(const QFont& font);

// x px = x dlu * base.x / 4 and y px = y dlu * base.y / 8, each rounded to the nearest pixel;
// position and size are converted separately.
QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits base);
