#pragma once

#include <string>
#include <vector>

#include <QIcon>
#include <QImage>

#include "platform/SysColors.h"

// The program's resources by number: bitmaps (8 bits per pixel, as stored), icons with every
// size they hold, and the string table.

// A null image when there is no bitmap of that number.
QImage LoadBitmapResource(unsigned id);
// A null icon when there is no icon of that number.
QIcon LoadIconResource(unsigned id);
// Empty when the string table has no entry of that number.
std::string LoadStringResource(unsigned id);

struct COLORMAP {
    COLORREF from;
    COLORREF to;
};

// Loads a bitmap resource with each colour of the map replaced exactly; the result has 32 bits
// per pixel. The flags of the Windows call are left out: the program passes none.
QImage CreateMappedBitmap(unsigned id, const std::vector<COLORMAP>& colourMap);
