/*
 * Answers Windows colour indices from the application's Qt palette, converted to COLORREF.
 */
#include "platform/SysColors.h"

#include <QApplication>
#include <QPalette>

COLORREF GetSysColor(int index) {
    // Fetched on every call, so a changed palette takes effect at once. A colour of red 255, green
    // 128, blue 0 comes back as 0x000080FF.
    const QPalette palette = QApplication::palette();
    switch (index) {
        case COLOR_WINDOW:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Base));
        case COLOR_WINDOWTEXT:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Text));
        case COLOR_BTNFACE:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Button));
        case COLOR_BTNSHADOW:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Dark));
        case COLOR_GRAYTEXT:
            // The one entry from the Disabled group; the others use Active, whether or not a
            // window is active.
            return ToColorRef(palette.color(QPalette::Disabled, QPalette::Text));
        case COLOR_BTNHIGHLIGHT:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Light));
        case COLOR_3DDKSHADOW:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Shadow));
        case COLOR_3DLIGHT:
            return ToColorRef(palette.color(QPalette::Active, QPalette::Midlight));
        default:
            // Also the value of real black, so callers cannot tell the two apart.
            return 0;
    }
}
