/*
 * Plays keyboard and mouse input into a test dialog and checks how it exchanges data, notifies its
 * handlers, ends its run and offers its system menu. Each test sets up the dialog's members and
 * hooks, then passes RunModal a function that acts on the open dialog. Handlers append their names
 * to the dialog's log, so the order and number of calls can be compared after the run. The
 * dialog's controls are addressed by id, and small helpers turn an id into the Qt widget behind
 * it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "TestDialog.h"

namespace {

using Log = std::vector<std::string>;

// The cast gives null if the control with this id is not an edit box.
QLineEdit* Edit(CDialog& dialog, int id) {
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)->GetSafeHwnd());
}

QPushButton* Button(CDialog& dialog, int id) {
    return qobject_cast<QPushButton*>(dialog.GetDlgItem(id)->GetSafeHwnd());
}

// Goes the other way, from a widget to its id. The result is 0 for a widget that is none of the
// listed controls, including null when nothing has the focus.
int IdOf(CDialog& dialog, QWidget* widget) {
    for (int id : {1010, 1011, IDOK, IDCANCEL, 1020, 1021, 1030})
        if (dialog.GetDlgItem(id)->GetSafeHwnd() == widget) return id;
    return 0;
}

QMenu* OpenPopupMenu() {
    QMenu* menu = nullptr;
    // Polls until the active popup is a menu, because the menu need not be open yet when the key
    // or click returns. The condition stores the menu as it tests it; null comes back after the
    // timeout.
    const bool opened = QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
    return opened ? menu : nullptr;
}

QStringList ActionTexts(QMenu* menu) {
    QStringList texts;
    // A separator is written as "-", so a whole menu can be compared as one list.
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    return texts;
}

TEST(Dialog, InitialExchangeShowsMembersAndOkStoresTypedText) {
    TestDialog dialog;
    dialog.m_strName = "Ada Lovelace";
    const int result = RunModal(dialog, [&](QWidget*) {
        EXPECT_EQ(Edit(dialog, 1010)->text(), "Ada Lovelace");
        EXPECT_EQ(Edit(dialog, 1011)->text(), "");
        QTest::keyClicks(Edit(dialog, 1011), "Analytical Engine");
        EXPECT_EQ(dialog.m_strSecond, "") << "no exchange has run yet";
        // Return in an edit box presses the default button, and it is the OK path that moves the
        // typed text into m_strSecond.
        QTest::keyClick(Edit(dialog, 1011), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strSecond, "Analytical Engine");
    EXPECT_EQ(dialog.log, Log{"OnOK"});
}

TEST(Dialog, OperatorEditsNotifyButTheDialogsOwnWritesDoNot) {
    TestDialog dialog;
    RunModal(dialog, [&](QWidget*) {
        QTest::keyClicks(Edit(dialog, 1010), "abc");
        // Each typed character notifies once, so "abc" makes three changes, and by then the
        // handler has already brought the text into the member.
        EXPECT_EQ(dialog.nameChanges, 3);
        EXPECT_EQ(dialog.m_strName, "abc");

        dialog.m_strName = "/photos/one.jpg";
        // Passing false copies the members into the boxes. The count must stay at 3; if the
        // dialog's own writes notified, a handler that writes would set itself off again.
        dialog.UpdateData(false);
        EXPECT_EQ(Edit(dialog, 1010)->text(), "/photos/one.jpg");
        EXPECT_EQ(dialog.nameChanges, 3);

        QTest::keyClick(Edit(dialog, 1011), Qt::Key_X);  // box without a change handler
        EXPECT_EQ(dialog.nameChanges, 3);

        QTest::keyClick(Edit(dialog, 1010), Qt::Key_Backspace);
        // Deleting is an edit as well: the fourth change takes the "g" off the path.
        EXPECT_EQ(dialog.nameChanges, 4);
        EXPECT_EQ(dialog.m_strName, "/photos/one.jp");
    });
}

// The Training Zone's pattern: every change runs UpdateData(true) and then UpdateData(false).
// The box being typed in already shows its member, so it is not rewritten and the cursor stays.
TEST(Dialog, RewritingAllBoxesWhileTypingKeepsTheCursor) {
    TestDialog dialog;
    dialog.onChangeName = [](TestDialog& self) { self.UpdateData(false); };
    RunModal(dialog, [&](QWidget*) {
        QLineEdit* edit = Edit(dialog, 1010);
        QTest::keyClicks(edit, "abcd");
        // Puts the cursor between "b" and "c". The typed x makes "abxcd" and leaves the cursor at
        // 3; a rewrite with setText would send it to the end, at 5.
        edit->setCursorPosition(2);
        QTest::keyClick(edit, Qt::Key_X);
        EXPECT_EQ(edit->text(), "abxcd");
        EXPECT_EQ(edit->cursorPosition(), 3);

        // setText would also drop a selection, so a selection that survives shows that the box was
        // left alone.
        edit->setSelection(0, 2);
        dialog.UpdateData(false);
        EXPECT_TRUE(edit->hasSelectedText());
    });
}

struct EndCase {
    const char* name;
    // Ends the run in one particular way; it is called while the dialog is open.
    std::function<void(TestDialog&, QWidget* window)> act;
    int result;
    // The handlers expected to run, in order.
    Log log;
};

void PrintTo(const EndCase& param, std::ostream* os) { *os << param.name; }

class DialogEnd : public testing::TestWithParam<EndCase> {};

TEST_P(DialogEnd, EndsTheModalRunThroughTheExpectedHandlers) {
    TestDialog dialog;
    const int result = RunModal(dialog, [&](QWidget* window) { GetParam().act(dialog, window); });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(dialog.log, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEnd,
    testing::Values(
        EndCase{"EnterInEditBox",
                [](TestDialog& d, QWidget*) { QTest::keyClick(Edit(d, 1010), Qt::Key_Return); },
                IDOK,
                {"OnOK"}},
        EndCase{
            "OkButton", [](TestDialog& d, QWidget*) { Button(d, IDOK)->click(); }, IDOK, {"OnOK"}},
        EndCase{"EnterOnFocusedCancelButton",
                [](TestDialog& d, QWidget*) {
                    // Without the focus on Cancel, Return would go to the default OK button.
                    Button(d, IDCANCEL)->setFocus();
                    QTest::keyClick(Button(d, IDCANCEL), Qt::Key_Return);
                },
                IDCANCEL,
                {"OnCancel"}},
        EndCase{"Escape",
                [](TestDialog& d, QWidget*) { QTest::keyClick(Edit(d, 1011), Qt::Key_Escape); },
                IDCANCEL,
                {"OnCancel"}},
        EndCase{"CancelButton",
                [](TestDialog& d, QWidget*) { Button(d, IDCANCEL)->click(); },
                IDCANCEL,
                {"OnCancel"}},
        EndCase{"CloseBox",
                [](TestDialog&, QWidget* window) { window->close(); },
                IDCANCEL,
                {"OnSysCommand:F060", "OnClose", "OnCancel"}},
        EndCase{"SystemMenuClose",
                [](TestDialog&, QWidget* window) {
                    // Alt+Space opens the system menu, whose first entry is Close. Choosing it
                    // must take the same path as the close box: the system command F060, then
                    // OnClose, then OnCancel.
                    QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
                    QMenu* menu = OpenPopupMenu();
                    ASSERT_TRUE(menu);
                    menu->actions().first()->trigger();
                },
                IDCANCEL,
                {"OnSysCommand:F060", "OnClose", "OnCancel"}}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(Dialog, BoundOkHandlerReplacesEndingAndDisabledDefaultButtonIgnoresEnter) {
    // Here OK is bound to a handler that logs "OnGo" and does not end the dialog, so Return leaves
    // it open.
    TestDialog dialog(nullptr, /*bindOkToGo=*/true);
    const int result = RunModal(dialog, [&](QWidget* window) {
        QTest::keyClick(Edit(dialog, 1010), Qt::Key_Return);
        EXPECT_TRUE(window->isVisible());
        // With the default button disabled, the second Return must do nothing. That is why "OnGo"
        // is logged once, and Escape is needed to end the run.
        dialog.GetDlgItem(IDOK)->EnableWindow(false);
        QTest::keyClick(Edit(dialog, 1010), Qt::Key_Return);
        QTest::keyClick(Edit(dialog, 1010), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.log, (Log{"OnGo", "OnCancel"}));
}

TEST(Dialog, CommandHandlersRunForEnabledButtonsOnly) {
    TestDialog dialog;
    RunModal(dialog, [&](QWidget*) {
        EXPECT_FALSE(dialog.GetDlgItem(1020)->IsWindowEnabled()) << "disabled in the template";
        // This click meets a disabled button and is ignored, so the log holds "OnApply" once, from
        // the click after enabling.
        QTest::mouseClick(Button(dialog, 1020), Qt::LeftButton);
        dialog.GetDlgItem(1020)->EnableWindow(true);
        QTest::mouseClick(Button(dialog, 1020), Qt::LeftButton);
        QTest::mouseClick(Button(dialog, 1021), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.log, (Log{"OnApply", "OnSkip"}));
}

TEST(Dialog, TabOrderIsTemplateOrderWithoutDisabledAndNonTabStopControls) {
    TestDialog dialog;
    std::vector<int> order;
    RunModal(dialog, [&](QWidget* window) {
        // The focus is noted before Tab is pressed, so the first entry is the control that has it
        // at the start. Five stops and a sixth step show the order closing at 1010 again. The
        // disabled 1020 and the button 1021 are passed over.
        for (int i = 0; i < 6; ++i) {
            order.push_back(IdOf(dialog, QApplication::focusWidget()));
            QTest::keyClick(window, Qt::Key_Tab);
        }
    });
    EXPECT_EQ(order, (std::vector<int>{1010, 1011, IDOK, IDCANCEL, 1030, 1010}));
}

TEST(Dialog, DataExchangeAttachesOwnerDrawnButtonToItsDrawer) {
    TestDialog dialog;
    RunModal(dialog, [&](QWidget*) {
        EXPECT_EQ(dialog.m_btnDraw.GetSafeHwnd(), dialog.GetDlgItem(1030)->GetSafeHwnd());
        // grab renders the widget at once, so the drawer is called without waiting for a paint
        // event.
        dialog.m_btnDraw.GetSafeHwnd()->grab();
        EXPECT_GT(dialog.m_btnDraw.draws, 0);
    });
    EXPECT_EQ(dialog.m_btnDraw.GetSafeHwnd(), nullptr) << "the window is gone after the run";
}

TEST(Dialog, AppendedSystemMenuEntryReachesOnSysCommandWithItsId) {
    TestDialog dialog;
    // The entries are added during initialisation, before the menu is first opened.
    dialog.onInit = [](TestDialog& self) {
        CMenu* menu = self.GetSystemMenu();
        ASSERT_TRUE(menu);
        menu->AppendMenu(MF_SEPARATOR);
        // The text is split at the tab: the part before it is the caption and the part after it
        // the shortcut. The id 0x10 reaches the handler and is logged in hexadecimal as "10".
        menu->AppendMenu(MF_STRING, 0x10, "&About Test...\tCtrl+B");
    };
    RunModal(dialog, [&](QWidget* window) {
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        QMenu* menu = OpenPopupMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(ActionTexts(menu), (QStringList{"&Close", "-", "&About Test..."}));
        // The key after the tab shows beside the caption.
        EXPECT_EQ(menu->actions().last()->shortcut(), QKeySequence("Ctrl+B"));
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_TRUE(window->isVisible());
    });
    EXPECT_EQ(dialog.log.front(), "OnSysCommand:10");
}

struct MenuOpeningCase {
    const char* name;
    // Performs one gesture that should open the menu; the test then waits for the popup.
    std::function<void(TestDialog&, QWidget*)> open;
};

void PrintTo(const MenuOpeningCase& c, std::ostream* os) { *os << c.name; }

class DialogMenuOpening : public testing::TestWithParam<MenuOpeningCase> {};

TEST_P(DialogMenuOpening, OpensTheSystemMenu) {
    TestDialog dialog;
    RunModal(dialog, [&](QWidget* window) {
        GetParam().open(dialog, window);
        QMenu* menu = OpenPopupMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(ActionTexts(menu), QStringList{"&Close"});
        menu->close();
    });
}

void RightClick(QWidget* window, QPoint at) {
    // Sent to the native window, so the position is in window coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
    // The window system follows a right click with a context-menu request.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    // The request goes to the child under the point, or to the window itself where there is none.
    QApplication::sendEvent(window->childAt(at) ? window->childAt(at) : window, &event);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogMenuOpening,
    testing::Values(MenuOpeningCase{"MenuKey",
                                    [](TestDialog&, QWidget* w) {
                                        QTest::keyClick(w, Qt::Key_Menu);
                                    }},
                    MenuOpeningCase{"ShiftF10",
                                    [](TestDialog&, QWidget* w) {
                                        QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
                                    }},
                    MenuOpeningCase{"RightClickOnAButton",
                                    [](TestDialog& d, QWidget* w) {
                                        QWidget* cancel = Button(d, IDCANCEL);
                                        // The button's centre is translated into window
                                        // coordinates, which is what RightClick expects.
                                        RightClick(w, cancel->mapTo(w, cancel->rect().center()));
                                    }},
                    MenuOpeningCase{"RightClickIntoFreeArea",
                                    [](TestDialog&, QWidget* w) {
                                        // Five pixels in from the left and bottom edges, away from
                                        // the controls.
                                        RightClick(w, QPoint(5, w->height() - 5));
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dialog, AMenuItemsKeyChoosesItWithoutTheMenu) {
    TestDialog dialog;
    dialog.onInit = [](TestDialog& self) {
        self.GetSystemMenu()->AppendMenu(MF_STRING, 0x20, "&Persons...\tCtrl+P");
        self.GetSystemMenu()->AppendMenu(MF_STRING, 0x30, "&About...\tF1");
    };
    RunModal(dialog, [&](QWidget* window) {
        // The menu stays closed here; the shortcuts alone must send the commands 0x20 and 0x30.
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_F1);
        QTest::keyClick(window, Qt::Key_P);  // not the item's key
        EXPECT_FALSE(QApplication::activePopupWidget());
    });
    // Guards the range below, which takes the first two entries and needs them to exist.
    ASSERT_GE(dialog.log.size(), 2u);
    EXPECT_EQ(Log(dialog.log.begin(), dialog.log.begin() + 2),
              (Log{"OnSysCommand:20", "OnSysCommand:30"}));
}

TEST(Dialog, AltWithALetterTypesNothingIntoAnEditBox) {
    TestDialog dialog;
    RunModal(dialog, [&](QWidget*) {
        QLineEdit* name = Edit(dialog, 1010);
        QTest::keyClicks(name, "ab");
        // Alt combinations are meant for menus and buttons, so neither "c" nor "D" may end up in
        // the text.
        QTest::keyClick(name, Qt::Key_C, Qt::AltModifier);
        QTest::keyClick(name, Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(name->text(), "ab");
        // Shows that the box still accepts plain typing afterwards, so the unchanged "ab" was not
        // due to a lost focus or a blocked box.
        QTest::keyClicks(name, "E");
        EXPECT_EQ(name->text(), "abE");
    });
}

}  // namespace
