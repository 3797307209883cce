/*
 * Builds the program's dialogs from their templates and compares caption, pixel size, tab order
 * and enabled state with a table of expected values. Each table entry is run as a modal dialog and
 * examined while it is open. Two further tests cover the icon in the about box and the error for
 * an id that has no template.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "TestDialog.h"

namespace {

struct TemplateCase {
    const char* name;
    unsigned id;
    QString caption;
    // A dialog unit is a quarter of the base width and an eighth of the base height, so 4 by 8
    // units make 6 by 13 pixels.
    QSize pixels;               // client size at base units 6 x 13
    std::vector<int> tabStops;  // template order
    std::vector<int> disabled;
};

void PrintTo(const TemplateCase& param, std::ostream* os) { *os << param.name; }

// The ids of the controls that Tab reaches when enabled, in focus-chain order.
std::vector<int> TabStops(CDialog& dialog, QWidget* window, const std::vector<int>& ids) {
    std::vector<int> order;
    // The focus chain is a ring, so the walk ends when it comes back to the window.
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        // The focus policy does not change when a control is disabled, which is why disabled tab
        // stops appear in the result too.
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        // A widget that matches none of the given ids adds nothing to the order.
        for (int id : ids)
            if (dialog.GetDlgItem(id)->GetSafeHwnd() == widget) order.push_back(id);
    }
    return order;
}

class ProgramTemplate : public testing::TestWithParam<TemplateCase> {};

TEST_P(ProgramTemplate, BuildsCaptionSizeTabOrderAndStartStates) {
    const TemplateCase& expected = GetParam();
    CDialog dialog(expected.id);
    RunModal(dialog, [&](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), expected.caption);
        EXPECT_EQ(window->size(), expected.pixels);
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        std::vector<int> ids = expected.tabStops;
        // Control 1018 is looked for as well, so it would show up in the order if it were a tab
        // stop. The loop below then checks that it starts disabled.
        if (expected.id == 129) ids.push_back(1018);  // Calibration: no tab stop
        EXPECT_EQ(TabStops(dialog, window, ids), expected.tabStops);
        for (int id : ids) {
            const bool disabled =
                std::count(expected.disabled.begin(), expected.disabled.end(), id);
            EXPECT_EQ(dialog.GetDlgItem(id)->IsWindowEnabled(), !disabled) << "control " << id;
        }
    });
}

// The tab order follows the template and not the numbers: in the Training Zone 1012 is followed by
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Program, ProgramTemplate,
    testing::Values(
        TemplateCase{"AboutBox", 100, "About Orvanta", QSize(353, 89), {IDOK}, {}},
        TemplateCase{"MainDialog", 102, "Orvanta", QSize(266, 81), {1000, 1001, 1002}, {}},
        TemplateCase{"TrainingZone",
                     129,
                     "Training Zone",
                     QSize(717, 361),
                     {1007, 1008, 1009, 1010, 1011, 1012, 1000, 1001, 1002, 1013, 1014,
                      1015, 1016, 1017, 1019, 1020, 1024, 1025, 1026, 1027, 1028},
                     {1016, 1017, 1018, 1019, 1027, 1028}},
        TemplateCase{
            "Recognize", 137, "Recognize", QSize(458, 115), {IDOK, IDCANCEL, 1020, 1000}, {IDOK}}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

TEST(ProgramTemplate, AboutBoxShowsTheApplicationIconAtIconSize) {
    CDialog dialog(100);
    RunModal(dialog, [&](QWidget* window) {
        const QList<QLabel*> icons = window->findChildren<QLabel*>();
        // Labels that show text return a null pixmap, so the first label with a real one is the
        // icon.
        const auto withPixmap = std::find_if(icons.begin(), icons.end(), [](QLabel* label) {
            return !label->pixmap(Qt::ReturnByValue).isNull();
        });
        ASSERT_NE(withPixmap, icons.end());
        EXPECT_EQ((*withPixmap)->size(), QSize(32, 32));
        EXPECT_EQ((*withPixmap)->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    });
}

TEST(ProgramTemplate, MissingTemplateIsReportedWithItsId) {
    CDialog dialog(4242);
    try {
        // The error is expected from DoModal, not from the constructor, which stands outside the
        // try block. FAIL is reached only if nothing was thrown.
        dialog.DoModal();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "dialog template 4242: not found among the resources");
    }
}

}  // namespace
