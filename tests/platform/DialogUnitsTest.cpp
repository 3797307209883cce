/*
 * Checks two things: that dialog units become the right pixels, and that label texts fit the boxes
 * the templates give them. The conversion suite feeds fixed base units into the function, so its
 * results do not depend on a font. The other suites measure a font instead. The label suite runs
 * the whole chain: it loads a template, makes its font, measures the base units, scales each
 * label's rectangle and compares the width with the text.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"

namespace {

// Horizontal values scale by base.x / 4 and vertical ones by base.y / 8, so each case needs both
// base units.
struct UnitsCase {
    const char* name;
    QRect dialogUnits;
    DialogBaseUnits base;
    QRect pixels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnitsCase.
void PrintTo(const UnitsCase& param, std::ostream* os) { *os << param.name; }

class DialogUnitConversion : public testing::TestWithParam<UnitsCase> {};

TEST_P(DialogUnitConversion, ScalesEachValueAndRoundsToNearest) {
    EXPECT_EQ(DialogUnitsToPixels(GetParam().dialogUnits, GetParam().base), GetParam().pixels);
}

// In the last case 305 * 7 / 4 = 533.75 gives 534 and 71 * 14 / 8 = 124.25 gives 124.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogUnitConversion,
    testing::Values(
        UnitsCase{"Zero", QRect(0, 0, 0, 0), {6, 13}, QRect(0, 0, 0, 0)},
        // 305 * 6 / 4 = 457.5 and 71 * 13 / 8 = 115.375
        UnitsCase{"RecognizeDialogSize", QRect(0, 0, 305, 71), {6, 13}, QRect(0, 0, 458, 115)},
        // 191 * 6 / 4 = 286.5, 46 * 13 / 8 = 74.75, 50 -> 75, 18 -> 29.25
        UnitsCase{"GoButton", QRect(191, 46, 50, 18), {6, 13}, QRect(287, 75, 75, 29)},
        // Position and size are rounded separately: 1 -> 1.5 -> 2, 3 -> 4.875 -> 5
        UnitsCase{"HalfPixelsRoundUp", QRect(1, 3, 1, 3), {6, 13}, QRect(2, 5, 2, 5)},
        UnitsCase{"FallbackFontUnits", QRect(0, 0, 305, 71), {7, 14}, QRect(0, 0, 534, 124)}),
    [](const testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

TEST(DialogFont, StandInForMsSansSerifHasItsBaseUnits) {
    const DialogBaseUnits base = MeasureDialogBaseUnits(DialogFont("MS Sans Serif", 8));
    EXPECT_EQ(base.x, 6);
    EXPECT_EQ(base.y, 13);
}

class ProgramLabels : public testing::TestWithParam<unsigned> {};

// Labels were sized for the original font's letters; the stand-in must not clip them. A label
// that wraps needs room for its longest word.
TEST_P(ProgramLabels, FitTheirText) {
    const DialogTemplate dialog = LoadDialogTemplate(GetParam());
    const QFont font = DialogFont(dialog.fontFamily, dialog.fontPointSize);
    const QFontMetrics metrics(font);
    const DialogBaseUnits base = MeasureDialogBaseUnits(font);
    for (const ControlTemplate& control : dialog.controls) {
        if (control.kind != ControlKind::Label) continue;
        const QString text = QString::fromStdString(control.text);
        // Text that does not wrap must fit as one piece, spaces included.
        const QStringList pieces = control.wraps ? text.split(' ') : QStringList{text};
        const int width = DialogUnitsToPixels(control.rect, base).width();
        for (const QString& piece : pieces)
            EXPECT_LE(metrics.horizontalAdvance(piece), width) << '"' << piece.toStdString() << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, ProgramLabels, testing::Values(100u, 102u, 129u, 137u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return "Template" + std::to_string(info.param);
                         });

}  // namespace
