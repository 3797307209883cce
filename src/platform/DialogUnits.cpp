#include "platform/DialogUnits.h"

#include <cmath>

#include <QFontMetrics>

namespace {

// Rounds half away from zero, as Windows' MulDiv does.
int ScaleRounded(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

QFont DialogFont(const std::string& family, int pointSize) {
    QFont font(family == "MS Sans Serif" ? QString("DejaVu Sans Condensed")
                                         : QString::fromStdString(family));
    font.setPixelSize(pointSize * 5 / 4);
    return font;
}

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(width + 26) / 52, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits base) {
    return QRect(ScaleRounded(dialogUnits.x(), base.x, 4), ScaleRounded(dialogUnits.y(), base.y, 8),
                 ScaleRounded(dialogUnits.width(), base.x, 4),
                 ScaleRounded(dialogUnits.height(), base.y, 8));
}
