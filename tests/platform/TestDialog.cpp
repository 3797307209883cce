/*
 * Implements a dialog that logs which handlers and overrides run, and a harness that runs a dialog
 * modally under a script. Each logging override records its name and then calls the base class, so
 * the normal behaviour still takes place.
 */
#include "TestDialog.h"

#include <cstdio>

#include <QTest>
#include <QTimer>

TestDialog::TestDialog(CWnd* parent, bool bindOkToGo) : CDialog(9001, parent) {
    BindCommand(1020, &TestDialog::OnApply);
    BindCommand(1021, &TestDialog::OnSkip);
    if (bindOkToGo) BindCommand(IDOK, &TestDialog::OnGo);
    BindEditChange(1010, &TestDialog::OnChangeName);
}

bool TestDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Runs after the base class has initialised the dialog, so the hook can work with its
    // controls.
    if (onInit) onInit(*this);
    return true;
}

void TestDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1030, m_btnDraw);
    DDX_Text(pDX, 1010, m_strName);
    DDX_Text(pDX, 1011, m_strSecond);
}

void TestDialog::OnOK() {
    log.push_back("OnOK");
    CDialog::OnOK();
}

void TestDialog::OnCancel() {
    log.push_back("OnCancel");
    CDialog::OnCancel();
}

void TestDialog::OnClose() {
    log.push_back("OnClose");
    CDialog::OnClose();
}

void TestDialog::OnSysCommand(unsigned id, long lParam) {
    char text[32];
    // The id is written in upper-case hexadecimal: 0xF060 becomes "OnSysCommand:F060".
    std::snprintf(text, sizeof text, "OnSysCommand:%X", id);
    log.push_back(text);
    CDialog::OnSysCommand(id, lParam);
}

void TestDialog::OnChangeName() {
    ++nameChanges;
    // Copies the edit texts into the members first, so that the hook sees the new name.
    UpdateData(true);
    if (onChangeName) onChangeName(*this);
}

int RunModal(CDialog& dialog, const std::function<void(QWidget* window)>& script) {
    QTimer::singleShot(0, [&dialog, &script] {
        QWidget* window = dialog.GetSafeHwnd();
        if (!window) return;
        if (QTest::qWaitForWindowExposed(window)) {
            window->activateWindow();
            if (QTest::qWaitForWindowActive(window)) script(window);
        }
        // Also reached when the window was not exposed or activated in time, so DoModal returns in
        // those cases too.
        if (window->isVisible()) dialog.EndDialog(kLeftRunning);
    });
    return dialog.DoModal();
}
